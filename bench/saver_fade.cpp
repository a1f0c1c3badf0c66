// What the screen saver's fade costs the terminal host in 24-bit colour: each of its 50 steps
// changes the palette, and every cell whose colours change must be sent again. The frames the
// host sends (the difference to the frame before) are measured against a full repaint of the
// same faded screens, in bytes, CPU and wall time. Targets: never more bytes than a repaint,
// and under 1 ms of CPU a frame (a fade step lasts 50 ms).
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_caps.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/screen_saver.h"
#include "toolbox/startup.h"
#include "bench/bench_clock.h"

namespace {

constexpr int kRounds = 200;


// A screen of the editor: menu line, blue desktop, the codes form with its fields, help line.
void DrawEditorScreen() {
  kx::FillArea(1, 1, 80, 25, 15, 1, ' ');
  kx::WriteAt(1, 1, std::string(80, ' '), 0, 3);
  int column = 2;
  for (std::string title : {"File", "Edit", "Options", "Help"}) {
    kx::WriteAt(column, 1, title, 0, 3);
    kx::WriteAt(column, 1, title.substr(0, 1), 14, 3);
    column += int(title.size()) + 3;
  }
  kx::DrawTitledFrame(9, 4, 72, 21, 0, 3, "Printer codes", "F10 Save", 1, 1);
  const char* labels[] = {"Printer name", "Reset",        "Portrait",    "Landscape",
                          "Italic on",    "Italic off",   "Bold on",     "Bold off",
                          "Underline on", "Underline off", "Fixed font", "Proportional"};
  for (int i = 0; i < 12; ++i) {
    kx::WriteAt(11, 6 + i, labels[i], 0, 3);
    kx::WriteAt(28, 6 + i, std::string(40, ' '), 15, 1);
    kx::WriteAt(28, 6 + i, "esc(s1S", 14, 1);
  }
  kx::WriteAt(1, 25, std::string(80, ' '), 0, 3);
  kx::WriteAt(2, 25, "F1 Help  F10 Save  Esc Cancel", 0, 3);
  kx::HideCursor();
}

struct Totals {
  size_t bytes = 0, maxBytes = 0;
  double cpu = 0, wall = 0;
  long frames = 0;
};

}  // namespace

int main() {
  pc::HeadlessHost host;
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  kx::StartToolbox();
  DrawEditorScreen();

  pc::TerminalCaps caps;
  caps.depth = pc::ColourDepth::TrueColour;
  caps.backColourErase = true;
  pc::ScreenRenderer diff, repaint;
  for (pc::ScreenRenderer* r : {&diff, &repaint}) {
    r->Configure(caps);
    r->Resize(25, 80);
  }

  const kx::PaletteImage saved = machine.palette;
  const auto screen = machine.video;
  // The frames of one fade as the saver shows them: 50 dimmer palettes over the screen, then
  // the blank screen in the palette on entry.
  std::vector<kx::PaletteImage> steps;
  for (int step = 1; step < 100; step += 2) {
    kx::PaletteImage p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(saved[i] * (100 - step) / 100);
    steps.push_back(p);
  }

  Totals ours, peer;
  auto measure = [](pc::ScreenRenderer& r, const pc::Machine& m, bool full, Totals& t) {
    double cpu0 = bench::CpuSeconds(), wall0 = bench::WallSeconds();
    if (full) r.Invalidate();
    std::string frame = r.Frame(m);
    t.cpu += bench::CpuSeconds() - cpu0;
    t.wall += bench::WallSeconds() - wall0;
    t.bytes += frame.size();
    if (frame.size() > t.maxBytes) t.maxBytes = frame.size();
    ++t.frames;
  };
  size_t firstFrame = 0;
  for (int round = 0; round < kRounds; ++round) {
    machine.video = screen;
    machine.palette = saved;
    size_t first = diff.Frame(machine).size();
    repaint.Invalidate();
    repaint.Frame(machine);
    if (round == 0) firstFrame = first;
    for (const kx::PaletteImage& p : steps) {
      machine.palette = p;
      measure(diff, machine, false, ours);
      measure(repaint, machine, true, peer);
    }
    kx::FillArea(1, 1, 80, 25, 15, 0, ' ');
    machine.palette = saved;
    measure(diff, machine, false, ours);
    measure(repaint, machine, true, peer);
  }

  const double perFade = double(ours.bytes) / kRounds;
  std::printf("24-bit colour, 80 x 25, editor screen (first frame %zu bytes); %d fades of %zu "
              "frames\n", firstFrame, kRounds, steps.size() + 1);
  std::printf("%-22s %9s %9s %12s %12s\n", "", "avg B", "max B", "CPU us/frm", "wall us/frm");
  auto row = [](const char* name, const Totals& t) {
    std::printf("%-22s %9.0f %9zu %12.1f %12.1f\n", name, double(t.bytes) / double(t.frames),
                t.maxBytes, 1e6 * t.cpu / double(t.frames), 1e6 * t.wall / double(t.frames));
  };
  row("host frames (diff)", ours);
  row("full repaint (peer)", peer);
  const double ratio = double(ours.bytes) / double(peer.bytes);
  const double cpuPerFrame = ours.cpu / double(ours.frames);
  std::printf("bytes ratio %.3f, CPU ratio %.3f; one fade sends %.0f bytes in 2.5 s (%.0f KB/s)\n",
              ratio, ours.cpu / peer.cpu, perFade, perFade / 2.5 / 1024);
  const bool met = ratio <= 1.0 && cpuPerFrame < 1e-3;
  std::printf("target (bytes ratio <= 1.0, CPU < 1 ms a frame): %s\n", met ? "met" : "NOT met");
  pc::InstallMachine(nullptr);
  return met ? 0 : 1;
}
