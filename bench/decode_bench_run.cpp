// Decoding benchmark: how fast the viewer core's plane stream decoder, built for DOS,
// decodes a mode 12h picture, against a hand-written 386 assembly decoder of the same
// streams and against plain copies of the planes. Runs the DOS benchmark program
// (bench/decode_bench.cpp) under DOSBox with a fixed number of cycles per millisecond and
// prints the BIOS ticks of each; a program that prints figures, not a test.
//
//   decode_bench [--runs N] [--whole-runs W] [--cycles C] [--seed S] [--picture-only]
//                [PICTURE]
//
// PICTURE is a photo (any image `picexe build` reads, made into a mode 12h picture with
// its defaults) or a mode 12h picture executable; without it, a photo-like picture is
// made here from the seed. A 640x480 photo (bench/setup_photos.sh) codes to some 140K
// stream bytes, four times the made-up picture's.
//
// Then W whole runs of each under OPRUN.COM: the picture executable with the viewer
// stub in buffer mode (load, start-up checks and unpacking, the four planes decoded into
// a resident program's buffers, the end) against the benchmark program decoding the
// same streams once with the yardstick into buffers of its own (its load, its own
// header copy, the four decodes, the end), timed by the BIOS tick count around each
// EXEC.
//
// DOSBox's normal core at fixed cycles counts one cycle for each instruction and for
// each repetition of a string instruction, so the figures compare instruction counts
// (rep movsb: one a byte), not the clock cycles of a particular processor. The
// defaults, 40 decodes and 40 whole runs of each at 3000 cycles a millisecond, take
// about a minute with a photo.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_runner.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "payload/layout.h"
#include "testing/fixtures.h"
#include "testing/shell.h"
#include "tools/dosbox_run/operator_run.h"

namespace {

// A photo-like 16-colour picture: fractal value noise (smooth shapes, finer detail on
// top) over a vertical gradient, quantised to 16 shades with a light ordered dither.
// Its planes mix long runs (flat areas) with stretches of literals (edges, dithered
// transitions), and code to about the size of a captured 640x480 photograph: near 23%
// of the planes, some 35000 bytes.
builder::IndexedImage photo_pixels(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> value(size_t(width) * size_t(height), 0.0f);
  float total = 0;
  for (int cell = 160, octave = 0; cell >= 10; cell /= 2, ++octave) {
    const float amplitude = std::pow(0.4f, float(octave));
    total += amplitude;
    const int gw = width / cell + 2, gh = height / cell + 2;
    std::vector<float> grid(size_t(gw) * size_t(gh));
    for (float& g : grid) g = unit(rng);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float fx = float(x) / float(cell), fy = float(y) / float(cell);
        const int ix = int(fx), iy = int(fy);
        float tx = fx - float(ix), ty = fy - float(iy);
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        auto at = [&](int i, int j) { return grid[size_t(j) * size_t(gw) + size_t(i)]; };
        const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
        const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
        value[size_t(y) * size_t(width) + size_t(x)] += amplitude * (top + (bottom - top) * ty);
      }
  }
  // Neighbouring shades differ in one or two bits of their colour numbers, each bit about
  // as often as the others, as in a picture whose palette is not ordered by brightness:
  // all four planes carry detail.
  static constexpr uint8_t colour_of_level[16] = {15, 10, 12, 13, 11, 3,  6, 5,
                                                  9,  0,  1,  7,  4,  14, 2, 8};
  static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  builder::IndexedImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(value.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float v = 0.35f * float(y) / float(height) +
                      0.65f * value[size_t(y) * size_t(width) + size_t(x)] / total;
      const float dither = (float(bayer[y & 3][x & 3]) / 16.0f - 0.47f) * 0.2f;
      const float level = (v - 0.2f) * 16.0f + dither;
      img.pixels[size_t(y) * size_t(width) + size_t(x)] =
          colour_of_level[std::clamp(int(std::floor(level)), 0, 15)];
    }
  return img;
}

// The picture measured: its payload, and the streams and plane size in it.
struct Picture {
  std::vector<uint8_t> payload;
  uint16_t plane_bytes = 0;
  std::vector<std::vector<uint8_t>> streams;
};

Picture made_up_picture(uint32_t seed) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(0x12);
  const builder::PayloadParts parts = builder::planar_payload(
      mode, photo_pixels(mode.width, mode.height, seed), fixture::shipped_colours(0x12));
  return {builder::assemble_payload(parts), parts.header.plane_byte_count, parts.streams};
}

// The payload of a mode 12h picture executable with this viewer stub, or of one that
// `picexe build` makes of an image; throws std::runtime_error saying why it cannot.
Picture picture_from_file(const std::string& path) {
  std::vector<uint8_t> file = bench::read_file(path);
  if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') {
    const std::filesystem::path exe = std::filesystem::temp_directory_path() /
                                      ("decode_bench_" + std::to_string(getpid()) + ".exe");
    const std::string cmd = std::string(PICEXE_PATH) + " build " + fixture::shell_quoted(path) +
                            " --mode 12h -o " + fixture::shell_quoted(exe.string()) + " >/dev/null";
    const int status = std::system(cmd.c_str());
    if (status == 0) file = bench::read_file(exe.string());
    std::filesystem::remove(exe);
    if (status != 0) throw std::runtime_error("picexe build could not make a picture of " + path);
  }
  const auto marker = builder::end_marker();
  constexpr size_t at = layout::payload_file_offset;
  if (file.size() < at + format::header_bytes ||
      !std::equal(marker.begin(), marker.end(), file.begin() + (at - marker.size())))
    throw std::runtime_error(path + " is not a picture executable with this viewer stub");
  Picture p;
  p.payload.assign(file.begin() + at, file.end());
  const builder::PictureHeader h = builder::decode_header(
      std::span<const uint8_t, format::header_bytes>(p.payload.data(), format::header_bytes));
  const builder::PlanarMode& mode = *builder::find_planar_mode(0x12);
  if (h.line_coded() || h.mode() != 0x12 || h.plane_byte_count != mode.width / 8 * mode.height)
    throw std::runtime_error(path + " is not a mode 12h picture");
  p.plane_bytes = h.plane_byte_count;
  size_t from = format::stream_offset(h.has_extras());
  for (const uint16_t size : h.stream_sizes) {
    if (from + size > p.payload.size()) throw std::runtime_error(path + ": a stream is cut short");
    p.streams.emplace_back(p.payload.begin() + from, p.payload.begin() + (from + size));
    from += size;
  }
  return p;
}

// What a plane stream is made of: the decoders' work per picture.
struct StreamStats {
  size_t groups = 0, literals = 0, runs = 0, run_bytes = 0;
};

StreamStats stream_stats(std::span<const uint8_t> s, uint16_t plane_bytes) {
  StreamStats st;
  size_t in = 0, out = 0;
  while (out < plane_bytes && in < s.size()) {
    const uint8_t flag = s[in++];
    ++st.groups;
    for (int i = 0; i < 8 && out < plane_bytes && in < s.size(); ++i) {
      if (flag & (1 << i)) {
        const size_t count = s[in];
        in += 2;
        ++st.runs;
        st.run_bytes += count;
        out += count;
      } else {
        ++st.literals;
        ++in;
        ++out;
      }
    }
  }
  return st;
}

// The checksum the DOS program reports: over the four planes in order, a running sum of
// the bytes (low word) and a running sum of those sums (high word), 16 bits each.
uint32_t plane_checksum(const std::vector<std::vector<uint8_t>>& planes) {
  uint16_t a = 0, b = 0;
  for (const auto& p : planes)
    for (const uint8_t v : p) {
      a = uint16_t(a + v);
      b = uint16_t(b + a);
    }
  return uint32_t(b) << 16 | a;
}

// Whole runs: `runs` of the picture executable in buffer mode and `runs` of the benchmark
// program's yardstick run, all in one DOSBox start, each under OPRUN. The viewer's
// buffers of the first run must hold the host's decode. Prints the table; false, after
// saying why, when a run failed.
bool print_whole_runs(const bench::Options& o, const std::vector<uint8_t>& picture,
                      const std::vector<uint8_t>& bench_file,
                      const std::vector<std::vector<uint8_t>>& planes, int runs) {
  const uint16_t plane_bytes = uint16_t(planes.at(0).size());
  dosbox::OperatorScript buffers;
  buffers.resident = dosbox::ResidentAnswer::buffers;
  buffers.buffer_bytes = plane_bytes;
  buffers.buffer_cx = 0x1234;  // any value but the reply word
  buffers.buffer_fill = 0xF6;
  const std::vector<uint8_t> oprun = bench::read_file(OPRUN_COM_PATH);
  const std::vector<dosbox::File> files = {
      {"PIC.EXE", picture},
      {"BENCH.EXE", bench_file},
      {"V.BIN", dosbox::operator_script_bytes(buffers)},
      {"Y.BIN", dosbox::operator_script_bytes({})},
  };
  std::vector<dosbox::Program> programs;
  for (int r = 0; r < runs; ++r)
    programs.push_back({"OPRUN", oprun, "V.BIN V" + std::to_string(r) + ".BIN PIC.EXE", "COM"});
  for (int r = 0; r < runs; ++r)
    programs.push_back({"OPRUN", oprun, "Y.BIN Y" + std::to_string(r) + ".BIN BENCH.EXE W", "COM"});
  std::printf("\nDOSBox: %d whole runs of each under OPRUN\n", runs);
  std::fflush(stdout);
  const dosbox::BatchResult batch = dosbox::run_batch(o.session, programs, files);
  auto failed = [&](const std::string& why) {
    std::printf("the whole runs did not run: %s\nfiles left in %s\n", why.c_str(),
                batch.dir.c_str());
    return false;
  };
  if (!batch.error.empty()) return failed(batch.error);

  uint32_t ticks[2] = {0, 0};
  for (int which = 0; which < 2; ++which)
    for (int r = 0; r < runs; ++r) {
      const std::string name = std::string(which == 0 ? "V" : "Y") + std::to_string(r) + ".BIN";
      const auto bytes = dosbox::read_result_file(batch, name);
      if (!bytes) return failed("no record " + name);
      const dosbox::OperatorRecord rec = dosbox::parse_operator_record(*bytes);
      if (!rec.ran || rec.code != 0)
        return failed(name + ": the program did not end with return code 0");
      if (which == 0 && r == 0)
        for (size_t k = 0; k < 4; ++k)
          if (rec.buffers[k] != planes[k])
            return failed("the viewer's buffer " + std::to_string(k) +
                          " differs from the host's decode");
      constexpr uint32_t per_day = 0x1800B0;
      const uint32_t a = rec.bios_ticks_before, b = rec.bios_ticks_after;
      ticks[which] += b >= a ? b - a : b + per_day - a;
    }
  dosbox::remove_dir(batch);
  std::printf("the viewer's buffers agree with the host's decode; DOSBox ran %.1f s\n",
              batch.seconds);
  const char* rows[2] = {"viewer stub, buffer mode", "assembly yardstick program"};
  std::printf("\n%-34s %8s %16s %12s\n", "whole run", "ticks", "ms per run", "x assembly");
  for (int which = 0; which < 2; ++which)
    std::printf("%-34s %8u %16.2f %12.3f\n", rows[which], unsigned(ticks[which]),
                ticks[which] * bench::tick_ms / runs,
                ticks[1] ? double(ticks[which]) / double(ticks[1]) : 0.0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Times the viewer core's plane stream decoder under DOSBox"};
  bench::Options o;
  bench::add_options(app, o, "vgaonly", 40, "decodes of the whole picture");
  o.cycles = 3000;
  int whole_runs = 40;
  app.add_option("--whole-runs", whole_runs,
                 "whole runs of the viewer and of the yardstick (0: none)")
      ->check(CLI::Range(0, 1000));
  std::string picture_path;
  app.add_option("picture", picture_path,
                 "a photo, made into a mode 12h picture by picexe build, or a mode 12h picture "
                 "executable (default: a photo-like picture made from the seed)");
  return bench::launch(app, o, argc, argv, "decode_bench", [&] {
    const builder::PlanarMode& mode = *builder::find_planar_mode(0x12);
    const Picture picture =
        picture_path.empty() ? made_up_picture(o.seed) : picture_from_file(picture_path);
    const std::vector<uint8_t>& payload = picture.payload;
    const uint16_t plane_bytes = picture.plane_bytes;

    std::vector<std::vector<uint8_t>> planes;
    StreamStats all;
    std::printf("picture: %s, mode 12h, %dx%d, 4 planes of %u bytes; streams",
                picture_path.empty() ? "photo-like, made here" : picture_path.c_str(), mode.width,
                mode.height, plane_bytes);
    size_t stream_total = 0;
    for (const auto& s : picture.streams) {
      planes.push_back(builder::decode_plane_stream(s, plane_bytes).plane);
      const StreamStats st = stream_stats(s, plane_bytes);
      all.groups += st.groups;
      all.literals += st.literals;
      all.runs += st.runs;
      all.run_bytes += st.run_bytes;
      stream_total += s.size();
      std::printf(" %zu", s.size());
    }
    std::printf(" = %zu bytes (%.1f%% of the planes)\n", stream_total,
                100.0 * double(stream_total) / (4.0 * plane_bytes));
    std::printf(
        "per picture: %zu flag bytes, %zu literals, %zu runs writing %zu bytes "
        "(%.1f a run)\n",
        all.groups, all.literals, all.runs, all.run_bytes,
        all.runs ? double(all.run_bytes) / double(all.runs) : 0.0);
    if (o.picture_only) return 0;

    const std::vector<uint8_t> file =
        bench::bench_executable(bench::read_file(BENCH_SEGMENT_PATH), payload);
    auto figures = bench::run_and_compare(o, "BENCH", file, "decodes of the picture", "decoders",
                                          plane_checksum(planes));
    if (!figures) return 1;
    bench::print_ticks(*figures,
                       {{"compiled decoder", "compiled_ticks"},
                        {"assembly yardstick", "assembly_ticks"},
                        {"copy of the planes, movsb", "copy_movsb_ticks"},
                        {"copy of the planes, movsd", "copy_movsd_ticks"}},
                       o.runs, "picture", "assembly_ticks", "compiled_ticks");
    if (whole_runs > 0 &&
        !print_whole_runs(o, builder::wrap_payload(payload), file, planes, whole_runs))
      return 1;
    return 0;
  });
}
