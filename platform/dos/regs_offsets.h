/* Byte offsets of the fields of struct Regs (base/regs.h), for the interrupt call
   in the start-up assembly. platform.cpp checks them against the C++ layout. */
#ifndef PLATFORM_DOS_REGS_OFFSETS_H
#define PLATFORM_DOS_REGS_OFFSETS_H

#define REGS_EAX 0
#define REGS_EBX 4
#define REGS_ECX 8
#define REGS_EDX 12
#define REGS_ESI 16
#define REGS_EDI 20
#define REGS_EBP 24
#define REGS_DS 28
#define REGS_ES 30
#define REGS_FLAGS 32

#endif
