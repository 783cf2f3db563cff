// One input frame (queue touches, gather, publish) and the UTF-8 conversions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "krt/input/CMouse.h"
#include "krt/input/PlatformInput.h"
#include "krt/input/input.h"
#include "krt/strings/UTF8.h"
#include "sal/display/CDisplayBase.h"
#include "sal/display/ReferenceResolution.h"

namespace {

// A display that supplies only a fixed portrait size of 640 by 960; its drawing calls do nothing.
class CInputBenchDisplay : public vdl::sal::CDisplayBase {
public:
    // Virtual calls reach this class's width and height only once its own constructor body runs,
    // not from the base constructor.
    CInputBenchDisplay() { UpdateOrientation(); }
    void Resize(int, int) override {}
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 960; }
    void* LockBackBuffer() override { return nullptr; }
    void UnlockBackBuffer() override {}
    int GetCurrentStride() override { return 0; }
    void BeginRender() override {}
    void EndRender() override {}
};

// A frame with state.range(0) touches moving on a turned scale-2 screen.
void BM_InputFrame(benchmark::State& state) {
    CInputBenchDisplay display;
    display.SetOrientation(vdl::sal::IDisplay::ORIENTATION_LANDSCAPE);
    // Turned to landscape the screen is 960 by 640, twice this reference size on both axes.
    vdl::sal::ReferenceResolution::SetResolution(480, 320);
    vdl::krt::input::Init(true, true, false);
    std::vector<vdl::krt::input::TTouchPoint> touches;
    // Spreads the touches over the portrait screen, each with its own id: touch 99 lands at 693 %
    // 640 = 53 and 1287 % 960 = 327.
    for (int i = 0; i < state.range(0); ++i) touches.push_back({i * 7 % 640, i * 13 % 960, uintptr_t(i)});
    uint32_t now = 0;
    for (auto _ : state) {
        vdl::krt::input::SendTouchesMoved(touches.data(), static_cast<uint32_t>(touches.size()));
        // Each frame moves the time on by 16 ms, about 60 frames a second.
        now += 16;
        vdl::krt::input::GatherPendingEvents(now);
        vdl::krt::input::Update(now);
        const vdl::krt::input::TMouseEvent* events = nullptr;
        benchmark::DoNotOptimize(vdl::krt::input::Mouse::GetEvents(&events));
    }
    // The input system and the reference resolution are global, so both are switched off for the
    // benchmarks that follow.
    vdl::krt::input::End();
    vdl::sal::ReferenceResolution::mEnabled = false;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InputFrame)->Arg(1)->Arg(10)->Arg(100);

std::string InputBenchText() {
    std::string text;
    // Mixes characters of one, two, three and four bytes. One repeat is 25 bytes, so the text has
    // 1600.
    for (int i = 0; i < 64; ++i) text += "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC 10 \xF0\x9F\x98\x80 ";
    return text;
}

void BM_UTF8ToUpper(benchmark::State& state) {
    const std::string text = InputBenchText();
    std::vector<char> out(text.size() + 4);
    for (auto _ : state) {
        vdl::krt::UTF8ToUpper(text.c_str(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_UTF8ToUpper);

void BM_ConvertUTF8ToUnicode(benchmark::State& state) {
    const std::string text = InputBenchText();
    // Enough for the worst case: no UTF-8 byte yields more than one UTF-16 unit, and a four-byte
    // character gives two. The extra unit is for the terminator.
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        vdl::krt::ConvertUTF8ToUnicode(out.data(), text.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ConvertUTF8ToUnicode);

}  // namespace

BENCHMARK_MAIN();
