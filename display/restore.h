// Giving the operator's screen back at the end of a run that showed a picture.
#pragma once

// With the display dark: the picture's memory cleared, the DAC blacked out, the saved
// mode set again, the saved palette restored (VGA), then the saved cursor shape and an
// empty screen in the saved attribute; the display comes on at the start of a vertical
// retrace. The characters that were on the screen are not brought back.
void restore_screen();
