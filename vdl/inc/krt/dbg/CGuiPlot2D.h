// A small chart drawn through the debug drawing interface: named curves whose
// samples are fetched through two delegates at every refresh and draw (the
// plot copies no samples). A data window maps onto a screen viewport; the
// plot can fit the window to the samples, make an axis symmetric about 0,
// and keep per-curve averages, extended incrementally while a source only
// appends. Sources must outlive their curves. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/delegate.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace krt {
namespace dbg {

class IGuiDebugObj;

class CGuiPlot2D {
public:
    using TVector2 = GVec2<float>;
    using TColor = GVec4<float>;
    // Fills the first and last sample index; returns the sample count
    // (last - first + 1, 0 when there are none).
    using TCountSource = dtl::delegate<unsigned int(unsigned int&, unsigned int&)>;
    using TSampleSource = dtl::delegate<TVector2(int)>;

    enum : uint32_t {
        FLAG_FRAME = 0x1,
        FLAG_AVERAGE_X = 0x20,
        FLAG_AVERAGE_Y = 0x40,
        FLAG_AVERAGE_TEXT = 0x80,
        FLAG_RANGE_TEXT = 0x100,
        FLAG_FIT_X = 0x200,
        FLAG_FIT_Y = 0x400,
        FLAG_SYMMETRIC_X = 0x800,
        FLAG_SYMMETRIC_Y = 0x1000,
    };
    static constexpr uint32_t NO_INDEX = 0xFFFFFFFFu;

    struct TCurveDesc {
        enum : int { NAME_CAPACITY = 64 };

        // A name of NAME_CAPACITY characters or more is refused; the old stays.
        void SetName(const char* name);
        void SetColor(const TColor& colour) { mColor = colour; }
        // A pointer-sized slot living as long as the curve, where a source may
        // keep the object its delegates are bound to.
        void* GetDelegateBindPoint() { return mBindPoint; }
        // Stores the bind value's bytes in the bind point, then the delegates.
        void SetSampleDelegates(const void* bindValue, const TCountSource& count, const TSampleSource& sample);
        void Clear();
        // Sum := start, plus the samples from + 1 .. to; average := sum / n.
        TVector2 RecomputeAverage(unsigned int from, unsigned int to, const TVector2& start, unsigned int n);

        TCurveDesc* mNext = nullptr;
        TCurveDesc* mPrevious = nullptr;
        char mName[NAME_CAPACITY] = {};
        int mNameLength = 0;
        TColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
        alignas(void*) unsigned char mBindPoint[sizeof(void*)] = {};
        TCountSource mCountSource;
        TSampleSource mSampleSource;
        unsigned int mSampleCount = 0;
        unsigned int mFirst = NO_INDEX;
        unsigned int mLast = NO_INDEX;
        TVector2 mSum{0.0f, 0.0f};
        TVector2 mAverage{0.0f, 0.0f};
    };

    CGuiPlot2D() = default;
    ~CGuiPlot2D();
    CGuiPlot2D(const CGuiPlot2D&) = delete;
    CGuiPlot2D& operator=(const CGuiPlot2D&) = delete;

    void SetFlags(uint32_t flags) { mFlags = flags; }
    uint32_t GetFlags() const { return mFlags; }
    void SetColors(const TColor& frame, const TColor& label);
    void SetViewport(const TVector2& minimum, const TVector2& maximum);
    // A window of zero width or height is widened to +-0.5 around its value.
    void SetWindow(const TVector2& minimum, const TVector2& maximum);
    void RecomputeS2V();
    TVector2 TransformS2V(const TVector2& point) const;
    TVector2 GetWindowMin() const { return mWindowMin; }
    TVector2 GetWindowMax() const { return mWindowMax; }

    // Null when no memory could be had. The delegates start empty: bind them
    // (SetSampleDelegates) before the next refresh.
    TCurveDesc* AddCurve(const char* name);
    TCurveDesc* FindCurve(const char* name) const;
    bool RemoveCurve(TCurveDesc* curve);
    bool RemoveCurve(const char* name);
    void Clear();
    int GetCurveCount() const { return mCurveCount; }
    TCurveDesc* GetFirstCurve() const { return mHead; }

    void Update();
    void Render(IGuiDebugObj* drawing);
    void Draw(IGuiDebugObj* drawing);
    void RecomputeWindow(TCurveDesc* curve, unsigned int from, unsigned int to, const TVector2& minimum,
                         const TVector2& maximum);

private:
    // Widens empty (or inverted-to-empty) window axes; keeps the scale finite.
    void GuardWindow();

    uint32_t mFlags = FLAG_FRAME;
    TVector2 mViewportMin{0.0f, 0.0f};
    TVector2 mViewportMax{1.0f, 1.0f};
    TVector2 mWindowMin{0.0f, 0.0f};
    TVector2 mWindowMax{1.0f, 1.0f};
    TColor mFrameColor{1.0f, 1.0f, 1.0f, 1.0f};
    TColor mLabelColor{1.0f, 1.0f, 1.0f, 1.0f};
    TVector2 mScale{1.0f, -1.0f};
    TCurveDesc* mHead = nullptr;  // circular list; mHead->mPrevious is the last curve
    int mCurveCount = 0;
};

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
