/* Byte offsets of the state record's fields that the interrupt handlers in the
   start-up assembly touch. viewer/stub_data.cpp checks them against the C++ layout. */
#ifndef PLATFORM_DOS_STATE_OFFSETS_H
#define PLATFORM_DOS_STATE_OFFSETS_H

#define STATE_TICK_COUNT 17
#define STATE_OLD_TIMER_VECTOR 19

#endif
