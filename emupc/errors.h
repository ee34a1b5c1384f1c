// What can go wrong while the emulated PC runs a program.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace emupc {

// The emulation met something it does not model, or a program did something that a
// real PC would answer with a crash (an interrupt vector into nowhere). The text says
// what and where.
class EmulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A program access, through the platform layer, touched memory that a test marked as
// forbidden.
class GuardViolation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that DOS would refuse to load, or a load that does not fit in memory.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// DOS function 4Ch (or INT 20h) ended the program. Thrown by the emulated DOS and
// caught by the runner; nothing between them holds resources that unwinding must free.
struct ProgramExit {
  uint8_t code;
};

}  // namespace emupc
