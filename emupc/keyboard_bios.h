// The keyboard BIOS: INT 16h and its buffer in the BIOS data area. The keyboard itself
// is not modelled yet; the functions that read it say so instead of pretending that no
// key is ever pressed. Functions the BIOS does not provide return with every register
// unchanged, as the BIOS leaves them.
#pragma once

#include "platform/regs.h"

namespace emupc {

class Machine;

class KeyboardBios {
 public:
  explicit KeyboardBios(Machine& machine);
  void int16(Regs& r);

 private:
  Machine& m_;
};

}  // namespace emupc
