// Line benchmark: how fast the viewer core's line decoder and banked placement, built
// for DOS, draw a 640x480x256 line-coded photo on an ET4000, against a hand-written 386
// assembly decoder with the same placement. Runs the DOS benchmark program
// (bench/line_bench.cpp) under DOSBox (machine svga_et4000, normal core, fixed cycles)
// and prints the BIOS ticks of each; a program that prints figures, not a test.
//
//   line_bench [--runs N] [--cycles C] [--seed S] [--picture-only]
//
// As for decode_bench, DOSBox's normal core at fixed cycles counts one cycle for each
// instruction and for each repetition of a string instruction: the figures compare
// instruction counts. The yardstick is timed twice, copying its lines by doublewords (as
// a hand-written program would) and by bytes (as the core's placement does), so that the
// decoders can be compared with the copy taken out. 640x480 is the largest 256-colour
// picture whose streams fit in conventional memory with the program.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base/payload_format.h"
#include "bench/bench_runner.h"
#include "builder/line_coded.h"
#include "testing/fixtures.h"

namespace {

// The checksum the DOS program reports of the screen: over its bytes in order, a running
// sum of the bytes (low word) and a running sum of those sums (high word), 16 bits each.
uint32_t screen_checksum(const std::vector<uint8_t>& bytes) {
  uint16_t a = 0, b = 0;
  for (const uint8_t v : bytes) {
    a = uint16_t(a + v);
    b = uint16_t(b + a);
  }
  return uint32_t(b) << 16 | a;
}

// What the line streams are made of: the decoders' work per picture.
struct StreamStats {
  size_t literals = 0, runs = 0, run_bytes = 0;
};

StreamStats stream_stats(const std::vector<uint8_t>& streams) {
  StreamStats st;
  for (size_t i = 0; i < streams.size(); ++i)
    if (format::line_item::is_run(streams[i])) {
      ++st.runs;
      st.run_bytes += format::line_item::run_count(streams[i]);
      ++i;
    } else {
      ++st.literals;
    }
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Times the viewer core's line decoder and banked placement under DOSBox"};
  bench::Options o;
  bench::add_options(app, o, "svga_et4000", 100, "draws of the whole picture");
  return bench::launch(app, o, argc, argv, "line_bench", [&] {
    const builder::LineCodedMode mode{640, 480, 256};
    const builder::QuantisedPicture q = builder::quantise_line_coded(
        mode, fixture::photo_like_image(mode.width, mode.height, o.seed), {});
    const builder::PayloadParts parts =
        builder::line_coded_payload(mode, format::chipset::et4000, q.pixels, q.colours);
    const std::vector<uint8_t> payload = builder::assemble_payload(parts);

    std::vector<uint8_t> streams;
    for (const auto& s : parts.streams) streams.insert(streams.end(), s.begin(), s.end());
    const builder::LinesDecode lines =
        builder::decode_lines(streams, mode.line_length(), unsigned(mode.height));
    const StreamStats stats = stream_stats(streams);
    const std::vector<uint8_t> file =
        bench::bench_executable(bench::read_file(BENCH_SEGMENT_PATH), payload);
    const uint64_t memory = builder::dos_memory_needed(file.size(), mode.width);
    std::printf(
        "picture: %s photo-like (seed %u), line streams %zu bytes (%.1f%% of the %d "
        "pixels), %llu K of conventional memory as a picture executable\n",
        mode.text().c_str(), o.seed, streams.size(),
        100.0 * double(streams.size()) / double(mode.width * mode.height), mode.width * mode.height,
        (unsigned long long)(memory / 1024));
    std::printf("per picture: %zu literals, %zu runs writing %zu bytes (%.1f a run)\n",
                stats.literals, stats.runs, stats.run_bytes,
                stats.runs ? double(stats.run_bytes) / double(stats.runs) : 0.0);
    if (lines.end != builder::LineEnd::complete)
      throw std::runtime_error("the builder's streams do not decode to whole lines");
    if (o.picture_only) return 0;

    auto figures = bench::run_and_compare(o, "LINEBNCH", file, "draws of the picture", "screens",
                                          screen_checksum(lines.data),
                                          {{"stream_bytes", std::to_string(lines.bytes_read)}});
    if (!figures) return 1;
    bench::print_ticks(*figures,
                       {{"compiled decoder + placement", "line_compiled_ticks"},
                        {"assembly yardstick, movsd copy", "line_assembly_ticks"},
                        {"assembly yardstick, movsb copy", "line_assembly_movsb_ticks"}},
                       o.runs, "draw", "line_assembly_ticks", "line_compiled_ticks");
    return 0;
  });
}
