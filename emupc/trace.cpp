/*
 * Stores machine events in a bounded list and turns them into text. Both ways of recording take
 * their place from next_slot, which hands out a new list element or one reused spare slot, so the
 * code that fills an event need not know whether it is kept. Searches and the text dump see only
 * the kept list.
 */
#include "emupc/trace.h"

#include <cstdio>

namespace emupc {

namespace {

std::string registers(const Regs& r) {
  char text[120];
  std::snprintf(text, sizeof text,
                "AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh SI=%04Xh DI=%04Xh BP=%04Xh DS=%04Xh "
                "ES=%04Xh",
                r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es);
  return text;
}

}  // namespace

std::string describe(const TraceEvent& e) {
  char text[80];
  switch (e.kind) {
    case TraceEvent::Kind::port_in8:
      std::snprintf(text, sizeof text, "in8 %04Xh -> %02Xh", e.port, e.value);
      return text;
    case TraceEvent::Kind::port_in16:
      std::snprintf(text, sizeof text, "in16 %04Xh -> %04Xh", e.port, e.value);
      return text;
    case TraceEvent::Kind::port_out8:
      std::snprintf(text, sizeof text, "out8 %04Xh %02Xh", e.port, e.value);
      return text;
    case TraceEvent::Kind::port_out16:
      std::snprintf(text, sizeof text, "out16 %04Xh %04Xh", e.port, e.value);
      return text;
    case TraceEvent::Kind::interrupt: {
      std::snprintf(text, sizeof text, "int %02Xh ", e.vector);
      // Copied into line here because text is reused for the carry flag below.
      std::string line = text + registers(e.in) + " -> ";
      if (!e.returned) return line + "(did not return)";
      std::snprintf(text, sizeof text, " CF=%d", e.out.carry() ? 1 : 0);
      return line + registers(e.out) + text;
    }
    case TraceEvent::Kind::hardware_interrupt:
      std::snprintf(text, sizeof text, "irq -> int %02Xh", e.vector);
      return text;
    case TraceEvent::Kind::io_delay:
      return "io delay";
    case TraceEvent::Kind::note:
      return "note: " + e.text;
  }
  return "?";
}

// Where the next event goes: the kept list while there is room, else the one event
// kept of those that were not (counted as dropped while keeping).
TraceEvent& Trace::next_slot() {
  // The reference holds only until the next append, which may move the elements, so callers fill
  // it at once.
  if (keeping_ && events_.size() < limit_) return events_.emplace_back();
  if (keeping_) ++dropped_;
  // Cleared on each use: record_port sets just four fields, and registers or text of an earlier
  // event would otherwise remain.
  return last_unkept_ = TraceEvent{};
}

size_t Trace::record(TraceEvent event) {
  TraceEvent& slot = next_slot();
  slot = std::move(event);
  // The slot's address tells which one was given; the spare one has no index in the list.
  return &slot == &last_unkept_ ? unkept : events_.size() - 1;
}

void Trace::record_port(TraceEvent::Kind kind, Nanoseconds time, uint16_t port, uint16_t value) {
  TraceEvent& e = next_slot();
  e.kind = kind;
  e.time = time;
  e.port = port;
  e.value = value;
}

void Trace::note(Nanoseconds time, std::string text) {
  TraceEvent e{};
  e.kind = TraceEvent::Kind::note;
  e.time = time;
  e.text = std::move(text);
  record(std::move(e));
}

// A negative ah matches every call of the vector. The result holds copies, so completing a record
// later does not change it.
std::vector<TraceEvent> Trace::interrupts(uint8_t vector, int ah) const {
  std::vector<TraceEvent> found;
  for (const TraceEvent& e : events_)
    if (e.kind == TraceEvent::Kind::interrupt && e.vector == vector && (ah < 0 || e.in.ah == ah))
      found.push_back(e);
  return found;
}

std::string Trace::text() const {
  std::string all;
  for (const TraceEvent& e : events_) all += describe(e) + "\n";
  // Events that came while keeping was off are not counted, so they leave no line here.
  if (dropped_ > 0) {
    // Appended piece by piece: gcc 12's optimised build warns of an overlap in
    // "(" + std::string&& that cannot happen.
    all += '(';
    all += std::to_string(dropped_);
    all += " later events not kept)\n";
  }
  return all;
}

}  // namespace emupc
