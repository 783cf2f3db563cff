#include "krt/dbg/CGuiPlot2D.h"

#include <cmath>
#include <cstring>
#include <new>

#include "krt/dbg/IGuiDebugObj.h"
#include "krt/mem/Mem.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {

void CGuiPlot2D::TCurveDesc::SetName(const char* name) {
    const char* source = name != nullptr ? name : "";
    const int32_t length = sal::StrLength(source);
    if (length >= NAME_CAPACITY) {
        return;
    }
    sal::StrCopy(mName, NAME_CAPACITY, source, length + 1);
    mNameLength = length;
}

void CGuiPlot2D::TCurveDesc::SetSampleDelegates(const void* bindValue, const TCountSource& count,
                                                const TSampleSource& sample) {
    std::memcpy(mBindPoint, &bindValue, sizeof bindValue);
    mCountSource = count;
    mSampleSource = sample;
}

void CGuiPlot2D::TCurveDesc::Clear() {
    mSampleCount = 0;
    mFirst = NO_INDEX;
    mLast = NO_INDEX;
    mSum = TVector2(0.0f, 0.0f);
    mAverage = TVector2(0.0f, 0.0f);
}

CGuiPlot2D::TVector2 CGuiPlot2D::TCurveDesc::RecomputeAverage(unsigned int from, unsigned int to,
                                                              const TVector2& start, unsigned int n) {
    TVector2 sum = start;
    for (unsigned int i = from; i != to;) {
        ++i;
        const TVector2 sample = mSampleSource(int(i));
        sum.x += sample.x;
        sum.y += sample.y;
    }
    mSum = sum;
    const float count = n > 0 ? float(n) : 1.0f;
    mAverage = TVector2(sum.x / count, sum.y / count);
    return mAverage;
}

CGuiPlot2D::~CGuiPlot2D() { Clear(); }

void CGuiPlot2D::SetColors(const TColor& frame, const TColor& label) {
    mFrameColor = frame;
    mLabelColor = label;
}

void CGuiPlot2D::SetViewport(const TVector2& minimum, const TVector2& maximum) {
    mViewportMin = minimum;
    mViewportMax = maximum;
    RecomputeS2V();
}

void CGuiPlot2D::SetWindow(const TVector2& minimum, const TVector2& maximum) {
    mWindowMin = minimum;
    mWindowMax = maximum;
    RecomputeS2V();
}

void CGuiPlot2D::GuardWindow() {
    if (mWindowMax.x == mWindowMin.x) {
        mWindowMin.x -= 0.5f;
        mWindowMax.x += 0.5f;
    }
    if (mWindowMax.y == mWindowMin.y) {
        mWindowMin.y -= 0.5f;
        mWindowMax.y += 0.5f;
    }
}

void CGuiPlot2D::RecomputeS2V() {
    GuardWindow();
    mScale.x = (mViewportMax.x - mViewportMin.x) * (1.0f / (mWindowMax.x - mWindowMin.x));
    mScale.y = -((mViewportMax.y - mViewportMin.y) * (1.0f / (mWindowMax.y - mWindowMin.y)));
}

CGuiPlot2D::TVector2 CGuiPlot2D::TransformS2V(const TVector2& point) const {
    return TVector2((point.x - mWindowMin.x) * mScale.x + mViewportMin.x,
                    (point.y - mWindowMin.y) * mScale.y + mViewportMax.y);
}

CGuiPlot2D::TCurveDesc* CGuiPlot2D::AddCurve(const char* name) {
    void* block = mem::Alloc(static_cast<uint32_t>(sizeof(TCurveDesc)), mem::POOL_DEFAULT);
    if (block == nullptr) {
        return nullptr;
    }
    TCurveDesc* curve = ::new (block) TCurveDesc();
    curve->SetName("Unnamed");
    curve->SetName(name);
    curve->Clear();
    if (mHead == nullptr) {
        curve->mNext = curve;
        curve->mPrevious = curve;
        mHead = curve;
    } else {
        TCurveDesc* last = mHead->mPrevious;
        curve->mPrevious = last;
        curve->mNext = mHead;
        last->mNext = curve;
        mHead->mPrevious = curve;
    }
    ++mCurveCount;
    return curve;
}

CGuiPlot2D::TCurveDesc* CGuiPlot2D::FindCurve(const char* name) const {
    if (mHead == nullptr || name == nullptr) {
        return nullptr;
    }
    TCurveDesc* curve = mHead;
    do {
        if (sal::StrCompare(curve->mName, name, -1) == 0) {
            return curve;
        }
        curve = curve->mNext;
    } while (curve != mHead);
    return nullptr;
}

bool CGuiPlot2D::RemoveCurve(TCurveDesc* curve) {
    if (curve == nullptr || mHead == nullptr) {
        return false;
    }
    if (curve->mNext == curve) {
        mHead = nullptr;
    } else {
        curve->mPrevious->mNext = curve->mNext;
        curve->mNext->mPrevious = curve->mPrevious;
        if (mHead == curve) {
            mHead = curve->mNext;
        }
    }
    --mCurveCount;
    curve->~TCurveDesc();
    mem::Free(curve);
    return true;
}

bool CGuiPlot2D::RemoveCurve(const char* name) { return RemoveCurve(FindCurve(name)); }

void CGuiPlot2D::Clear() {
    while (mHead != nullptr) {
        RemoveCurve(mHead->mPrevious);
    }
    mCurveCount = 0;
}

void CGuiPlot2D::RecomputeWindow(TCurveDesc* curve, unsigned int from, unsigned int to, const TVector2& minimum,
                                 const TVector2& maximum) {
    TVector2 low = minimum;
    TVector2 high = maximum;
    for (unsigned int i = from; i != to;) {
        ++i;
        const TVector2 sample = curve->mSampleSource(int(i));
        if (sample.x < low.x) {
            low.x = sample.x;
        } else if (sample.x > high.x) {
            high.x = sample.x;
        }
        if (sample.y < low.y) {
            low.y = sample.y;
        } else if (sample.y > high.y) {
            high.y = sample.y;
        }
    }
    if ((mFlags & FLAG_FIT_X) != 0) {
        mWindowMin.x = low.x;
        mWindowMax.x = high.x;
    }
    if ((mFlags & FLAG_FIT_Y) != 0) {
        mWindowMin.y = low.y;
        mWindowMax.y = high.y;
    }
    if ((mFlags & FLAG_SYMMETRIC_X) != 0) {
        const float m = std::fabs(mWindowMin.x) >= std::fabs(mWindowMax.x) ? std::fabs(mWindowMin.x)
                                                                             : std::fabs(mWindowMax.x);
        mWindowMin.x = -m;
        mWindowMax.x = m;
    }
    if ((mFlags & FLAG_SYMMETRIC_Y) != 0) {
        const float m = std::fabs(mWindowMin.y) >= std::fabs(mWindowMax.y) ? std::fabs(mWindowMin.y)
                                                                             : std::fabs(mWindowMax.y);
        mWindowMin.y = -m;
        mWindowMax.y = m;
    }
    RecomputeS2V();
}

void CGuiPlot2D::Update() {
    if (mHead == nullptr) {
        return;
    }
    const bool averages = (mFlags & (FLAG_AVERAGE_X | FLAG_AVERAGE_Y)) != 0;
    const bool fits = (mFlags & (FLAG_FIT_X | FLAG_FIT_Y)) != 0;
    int position = 0;
    TCurveDesc* curve = mHead;
    do {
        unsigned int first = NO_INDEX;
        unsigned int last = NO_INDEX;
        const unsigned int count = curve->mCountSource.empty() ? 0u : curve->mCountSource(first, last);
        // A count that disagrees with the range, or a range that went back
        // with the same first index (a restarted source), is never walked
        // incrementally: the walk would leave the source's range.
        const bool consistent = count != 0 && count == last - first + 1 && !curve->mSampleSource.empty();
        const bool restarted = first == curve->mFirst && curve->mLast != NO_INDEX && last < curve->mLast;
        if (!consistent) {
            curve->Clear();
        } else if (first != curve->mFirst || restarted) {
            if (last != curve->mLast) {
                const TVector2 start = curve->mSampleSource(int(first));
                if (averages) {
                    curve->RecomputeAverage(first, last, start, count);
                }
                if (fits) {
                    if (position == 0) {
                        RecomputeWindow(curve, first, last, start, start);
                    } else {
                        // Later curves extend the window, their first sample included.
                        const TVector2 low(std::fmin(mWindowMin.x, start.x), std::fmin(mWindowMin.y, start.y));
                        const TVector2 high(std::fmax(mWindowMax.x, start.x), std::fmax(mWindowMax.y, start.y));
                        RecomputeWindow(curve, first, last, low, high);
                    }
                }
                curve->mSampleCount = count;
                curve->mFirst = first;
                curve->mLast = last;
            }
        } else if (last != curve->mLast) {
            if (averages) {
                curve->RecomputeAverage(curve->mLast, last, curve->mSum, count);
            }
            if (fits) {
                RecomputeWindow(curve, curve->mLast, last, mWindowMin, mWindowMax);
            }
            curve->mSampleCount = count;
            curve->mLast = last;
        }
        curve = curve->mNext;
        ++position;
    } while (curve != mHead);
}

void CGuiPlot2D::Render(IGuiDebugObj* drawing) {
    if (drawing == nullptr) {
        return;
    }
    const float cw = float(drawing->GetCharWidth()) * 1.0f;
    const float ch = float(drawing->GetCharHeight()) * 1.0f;
    const TColor none(0.0f, 0.0f, 0.0f, 0.0f);
    char text[128];
    if ((mFlags & FLAG_FRAME) != 0) {
        drawing->DrawBox2D(mViewportMin, mViewportMax, mFrameColor, none);
    }
    if ((mFlags & FLAG_RANGE_TEXT) != 0) {
        sal::SPrintf(text, sizeof text, "%.4g", double(mWindowMin.x));
        drawing->DrawText(TVector2(mViewportMin.x - cw / 2, mViewportMax.y - ch / 2), text, false, mLabelColor, 1.0f);
        const int written = sal::SPrintf(text, sizeof text, "%.4g", double(mWindowMax.x));
        drawing->DrawText(TVector2(mViewportMax.x - float(written) * cw - cw / 2, mViewportMax.y - ch / 2), text,
                          false, mLabelColor, 1.0f);
        sal::SPrintf(text, sizeof text, "%.4g", double(mWindowMax.y));
        drawing->DrawText(TVector2(mViewportMax.x - cw / 2, mViewportMin.y - ch / 2), text, false, mLabelColor, 1.0f);
        sal::SPrintf(text, sizeof text, "%.4g", double(mWindowMin.y));
        drawing->DrawText(TVector2(mViewportMax.x - cw / 2, mViewportMax.y - ch - ch / 2), text, false, mLabelColor,
                          1.0f);
    }
    if (mHead == nullptr) {
        return;
    }
    int position = 0;
    TCurveDesc* curve = mHead;
    do {
        if (curve->mSampleCount != 0 && !curve->mSampleSource.empty()) {
            TVector2 previous = TransformS2V(curve->mSampleSource(int(curve->mFirst)));
            for (unsigned int i = curve->mFirst; i != curve->mLast;) {
                ++i;
                const TVector2 point = TransformS2V(curve->mSampleSource(int(i)));
                drawing->DrawLine(previous, point, curve->mColor);
                previous = point;
            }
        }
        if ((mFlags & (FLAG_AVERAGE_X | FLAG_AVERAGE_Y)) != 0) {
            const TColor half(curve->mColor.x / 2, curve->mColor.y / 2, curve->mColor.z / 2, curve->mColor.w / 2);
            const TVector2 average = curve->mAverage;
            if ((mFlags & FLAG_AVERAGE_X) != 0) {
                drawing->DrawLine(TransformS2V(TVector2(average.x, mWindowMin.y)),
                                  TransformS2V(TVector2(average.x, mWindowMax.y)), half);
            }
            if ((mFlags & FLAG_AVERAGE_Y) != 0) {
                drawing->DrawLine(TransformS2V(TVector2(mWindowMin.x, average.y)),
                                  TransformS2V(TVector2(mWindowMax.x, average.y)), half);
            }
            if ((mFlags & FLAG_AVERAGE_TEXT) != 0) {
                sal::SPrintf(text, sizeof text, "%.4g", double(average.y));
                const TVector2 at = TransformS2V(TVector2(mWindowMax.x, average.y));
                drawing->DrawText(TVector2(at.x - cw / 2, at.y - ch), text, false, half, 1.0f);
            }
        }
        drawing->DrawText(
            TVector2(mViewportMax.x - float(curve->mNameLength + 1) * cw, mViewportMin.y + float(position) * ch - ch / 2),
            curve->mName, false, curve->mColor, 1.0f);
        curve = curve->mNext;
        ++position;
    } while (curve != mHead);
}

void CGuiPlot2D::Draw(IGuiDebugObj* drawing) {
    Update();
    Render(drawing);
}

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
