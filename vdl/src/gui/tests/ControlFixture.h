// A plain widget, a canvas that records its calls and a provider with
// settable values, for the control, layout and system tests.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "gal/CTextureBase.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CanvasTarget.h"
#include "gui/CControl.h"
#include "gui/IGameDataProvider.h"
#include "krt/ptable/CPropHolder.h"

namespace guitest {

// Stands in for the GUI's canvas, sprite layer, widget, data provider and picture source, and
// keeps what is done to them in public members that a test reads back. Canvas calls become text
// lines in one list, and a widget redrawn on that canvas adds its line there too, so the order of
// section changes and redraws can be compared. Data queries take their key from a description and
// are answered from maps the test fills, searched by lower-cased name.
class RecordingCanvas : public vdl::gui::CCanvas {
public:
    // Only writes the line and does not call the base canvas. Position (10, 5) with clip (0, 0) to
    // (19, 9) gives "resize (10,5) (0,0) (19,9)".
    void ResizeSection(const vdl::GVec2<float>& position, const vdl::GVec2<float>& clipMin,
                       const vdl::GVec2<float>& clipMax) override {
        calls.push_back("resize " + Pair(position) + " " + Pair(clipMin) + " " + Pair(clipMax));
    }
    void EnterSubSection(const vdl::GVec2<float>& position, const vdl::GVec2<float>& clipMin,
                         const vdl::GVec2<float>& clipMax) override {
        calls.push_back("enter " + Pair(position) + " " + Pair(clipMin) + " " + Pair(clipMax));
    }
    bool LeaveSection() override {
        calls.push_back("leave");
        return true;
    }
    void Clear() override { calls.push_back("clear"); }

    // %g keeps six significant digits and drops trailing zeros, so 4.0f reads "4" and 0.5f reads
    // "0.5"; expected strings must be spelled that way.
    static std::string Num(float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    static std::string Pair(const vdl::GVec2<float>& v) { return "(" + Num(v.x) + "," + Num(v.y) + ")"; }

    std::vector<std::string> calls;
};

// A sprite batch that records the sprites and blend modes drawn into it, and
// the layer that hands it out.
class RecordingBatch : public vdl::gui::ISpriteBatch {
public:
    void SetMode(int mode, bool) override { modes.push_back(mode); }
    bool AddSprite(const vdl::gui::TSpriteDraw& sprite) override {
        sprites.push_back(sprite);
        return true;
    }
    // Empties the sprites but not the modes, which stay a history over the batch's whole life.
    void Clear() override { sprites.clear(); }
    std::vector<vdl::gui::TSpriteDraw> sprites;
    std::vector<int> modes;
};

class RecordingLayer : public vdl::gui::IGuiLayer {
public:
    // Hands out the same member at each call, so users of one layer share one sprite list. The
    // layer owns it, which is why ReleaseBatch frees nothing and the sprites can still be read
    // afterwards.
    vdl::gui::ISpriteBatch* CreateBatch() override { return &batch; }
    void ReleaseBatch(vdl::gui::ISpriteBatch*) override {}
    void AddObj(vdl::gui::ISpriteBatch*) override {}
    void RemoveObj(vdl::gui::ISpriteBatch*) override {}
    vdl::gui::TSpriteDesc GetPixelSprite() override { return vdl::gui::TSpriteDesc(); }
    RecordingBatch batch;
};

// A widget with one colour and one text property of its own (handles 13, 14)
// that counts its redraws and clicks.
class TestWidget : public vdl::gui::CControl {
public:
    const char* GetClassName() const override { return "TestWidget"; }
    bool Init(const vdl::res::CResLock& description, vdl::gui::CContext* context,
              vdl::gui::CGameDataManager* manager) override {
        return CControl::Init(description, context, manager);
    }
    void RegisterProperties() override {
        CControl::RegisterProperties();
        RegisterProperty<vdl::gal::TColor>(13, TStr("tint"), vdl::gal::TColor(1, 1, 1, 1));
        RegisterProperty<TText>(14, TStr("caption"), TText());
    }
    void Redraw(vdl::gui::CCanvas* canvas) override {
        ++redraws;
        // A null or other canvas fails the cast and gets no line, but the counter has already
        // moved.
        if (auto* recording = dynamic_cast<RecordingCanvas*>(canvas)) recording->calls.push_back("redraw");
    }
    bool OnMouseClick(int32_t x, int32_t y) override {
        clicks.push_back({x, y});
        return true;
    }
    void SetRedrawAlways(bool on) { mRedrawAlways = on; }

    int redraws = 0;
    std::vector<std::pair<int, int>> clicks;
};

inline vdl::gui::CControl* CreateTestWidget() { return new TestWidget(); }

// Values by query key; the stamp is set by the test.
class ValueProvider : public vdl::gui::IGameDataProvider {
public:
    explicit ValueProvider(const char* id = "values") : mId(id) {}
    TStr GetId() const override { return mId; }
    void CreateQuery(vdl::gui::CGameDataQuery* query, vdl::res::CResLock description) override {
        query->mKey = description[1u].AsStrId(TStr());
    }
    bool QueryBool(const vdl::gui::CGameDataQuery* query) const override { return Real(query) != 0.0f; }
    float QueryTReal(const vdl::gui::CGameDataQuery* query) const override { return Real(query); }
    // The pointer leads into the stored string and holds until that key's text is next written or
    // erased. A key with only a number gives an empty string, because the two maps are separate.
    const char* QueryString(const vdl::gui::CGameDataQuery* query) const override {
        auto found = texts.find(Lower(query->mKey));
        return found != texts.end() ? found->second.c_str() : "";
    }
    // Logs each call, even with an unchanged value: 0.5 for key Volume sets reals["volume"] and
    // appends "volume=0.5". The stamp does not move; that is left to SetStamp.
    void UpdateTReal(vdl::gui::CGameDataQuery* query, float value) override {
        reals[Lower(query->mKey)] = value;
        updates.push_back(std::string(Lower(query->mKey)) + "=" + RecordingCanvas::Num(value));
    }
    void UpdateString(vdl::gui::CGameDataQuery* query, const char* text) override {
        texts[Lower(query->mKey)] = text;
        updates.push_back(std::string(Lower(query->mKey)) + "=" + text);
    }
    // Keys are case-insensitive strings whose spelling is the first one interned.
    static std::string Lower(const TStr& key) {
        std::string text = key.GetText();
        // tolower is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast.
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    void SetStamp(int32_t stamp) { mTimeStamp = stamp; }
    float Real(const vdl::gui::CGameDataQuery* query) const {
        auto found = reals.find(Lower(query->mKey));
        return found != reals.end() ? found->second : 0.0f;
    }

    TStr mId;
    // Tests that fill this directly must use lower-case keys: an entry under "Volume" is never
    // found and the query reads 0.
    std::map<std::string, float> reals;
    std::map<std::string, std::string> texts;
    std::vector<std::string> updates;
};

// A texture with a size and no GL object.
class SizedTexture : public vdl::gal::CTextureBase {
public:
    SizedTexture(uint32_t w, uint32_t h) : CTextureBase(TStr("sized test texture"), nullptr) {
        // Set by hand, because the Init methods below refuse and supply no size.
        mWidth = w;
        mHeight = h;
    }
    bool Init2D(uint32_t, uint32_t, uint32_t, const vdl::gal::TResName&, vdl::gal::EFilterType,
                vdl::gal::EFilterType, vdl::gal::EWrapType, vdl::gal::EWrapType,
                const vdl::dtl::TBaseStrideIterator*) override {
        return false;
    }
    bool InitCUBE(uint32_t, uint32_t, const vdl::gal::TResName&, vdl::gal::EFilterType, vdl::gal::EFilterType,
                  const vdl::dtl::TBaseStrideIterator*) override {
        return false;
    }
    bool Init(const vdl::res::CResLock&) override { return false; }
};

// Pictures by name: whole textures of the given sizes.
class NamedSprites : public vdl::gui::ISpriteSource {
public:
    // A miss leaves out as it was. A hit makes a new texture, so two lookups of one name give
    // different objects of equal size.
    bool GetSprite(const char* name, vdl::gui::TSpriteDesc& out) override {
        auto found = sizes.find(ValueProvider::Lower(TStr(name)));
        if (found == sizes.end()) return false;
        out.mTexture = vdl::galTexture(new SizedTexture(found->second.first, found->second.second));
        out.mWidth = float(found->second.first);
        out.mHeight = float(found->second.second);
        return true;
    }
    std::map<std::string, std::pair<uint32_t, uint32_t>> sizes;
};

}  // namespace guitest
