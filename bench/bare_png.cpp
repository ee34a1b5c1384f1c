// The yardstick of tool_speed's start-up figure: a program that links the PNG library and
// asks it its version, nothing else.
#include <png.h>

int main() { return png_access_version_number() > 0 ? 0 : 1; }
