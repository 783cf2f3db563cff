#include "VdlExt/gui/CTableView.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CText.h"
#include "gui/CTextProvider.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

namespace {

using TEntry = std::pair<CTableView::TName, ITableProvider*>;

// Created by the first registration, freed when the last entry goes.
std::vector<TEntry>* sProviders = nullptr;
// Every live view, in construction order.
std::vector<CTableView*>* sTableViewList = nullptr;

constexpr size_t kTextBytes = 63;
const char kEllipsis[] = "...";

bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

// Lines of a laid-out text, without the closing entry.
size_t LineCount(const CText& layout) {
    size_t lines = 0;
    for (const CText::TLineInfo& line : layout.GetLines()) lines += line.mStart != nullptr;
    return lines;
}

}  // namespace

size_t Utf8PrefixLength(const char* text, size_t length, size_t limit) {
    if (text == nullptr) return 0;
    size_t cut = std::min(length, limit);
    while (cut > 0 && cut < length && IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
    return cut;
}

CTextGen TruncateText(const CContext* context, const char* text, GVec2<int> box, ETextAlignment alignment,
                      ETextEffect effect, GVec2<int>* size) {
    if (size != nullptr) *size = GVec2<int>(0, 0);
    if (context == nullptr || context->mTextProvider == nullptr) return CTextGen();
    const CTextProvider& provider = *context->mTextProvider;
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    size_t n = Utf8PrefixLength(text, length, kTextBytes);
    std::string shown(text, n);
    for (;;) {
        CTextGen generator = provider.CreateTextGen(shown.c_str(), box, alignment, effect, size);
        CText layout;
        generator.GenerateText(layout);
        if (LineCount(layout) <= 2) return generator;
        // One character less: back over its continuation bytes to its lead.
        if (n > 0) --n;
        while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n]))) --n;
        if (n == 0) return generator;
        const size_t kept = Utf8PrefixLength(text, n, kTextBytes - (sizeof(kEllipsis) - 1));
        shown.assign(text, kept);
        shown += kEllipsis;
    }
}

CControl* CreateTableView() { return new CTableView(); }

CTableView::CTableView() {
    if (sTableViewList == nullptr) sTableViewList = new std::vector<CTableView*>();
    sTableViewList->push_back(this);
}

CTableView::~CTableView() {
    if (sTableViewList == nullptr) return;
    sTableViewList->erase(std::remove(sTableViewList->begin(), sTableViewList->end(), this), sTableViewList->end());
    if (sTableViewList->empty()) {
        delete sTableViewList;
        sTableViewList = nullptr;
    }
}

void CTableView::RegisterProvider(const TName& name, ITableProvider* provider) {
    if (sProviders == nullptr) sProviders = new std::vector<TEntry>();
    sProviders->emplace_back(name, provider);
}

ITableProvider* CTableView::UnregisterProvider(const TName& name) {
    if (sProviders == nullptr) return nullptr;
    ITableProvider* first = nullptr;
    bool found = false;
    for (const TEntry& entry : *sProviders) {
        if (entry.first == name) {
            first = entry.second;
            found = true;
            break;
        }
    }
    if (found) {
        sProviders->erase(std::remove_if(sProviders->begin(), sProviders->end(),
                                         [&](const TEntry& entry) { return entry.first == name; }),
                          sProviders->end());
    }
    if (sProviders->empty()) {
        delete sProviders;
        sProviders = nullptr;
    }
    if (sTableViewList != nullptr) {
        // A view may be told while the list changes under it; walk a copy.
        const std::vector<CTableView*> views = *sTableViewList;
        for (CTableView* view : views) view->OnProviderDestroyed(name);
    }
    return first;
}

ITableProvider* CTableView::FindProvider(const TName& name) {
    if (sProviders == nullptr || name.IsEmpty()) return nullptr;
    for (const TEntry& entry : *sProviders) {
        if (entry.first == name) return entry.second;
    }
    return nullptr;
}

void CTableView::OnProviderDestroyed(const TName& name) {
    if (GetPropertyCount() <= PROP_TABLEPROVIDER) return;
    if (GetPropertyStrId(PROP_TABLEPROVIDER) != name) return;
    mProvider = nullptr;
    SetPropertyStrId(PROP_TABLEPROVIDER, TStrId());
}

}  // namespace gui
}  // namespace vdl

namespace vdl {
namespace gui {

bool CTableView::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mProvider = FindProvider(GetPropertyStrId(PROP_TABLEPROVIDER));
    return result;
}

void CTableView::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_TITLEFONT, Key(gid_titlefont), -1.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_OUTERBORDER, Key(gid_outerborder), 2.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_INNERBORDER, Key(gid_innerborder), 1.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_BGCOLOR, Key(gid_bgcolor), gal::TColor(1.0f, 1.0f, 1.0f, 0.6f));
    RegisterProperty<gal::TColor>(PROP_BORDERCOLOR, Key(gid_bordercolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TITLEBGCOLOR, Key(gid_titlebgcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TITLETEXTCOLOR, Key(gid_titletextcolor),
                                  gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<TStrId>(PROP_TABLEPROVIDER, Key(gid_tableprovider), TStrId());
    RegisterProperty(PROP_INNERMARGIN, Key(gid_innermargin), 2.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_VIRTUALHEIGHT, Key(gid_virtualheight), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_OFFSET, Key(gid_offset), 0.0f, true, CURVE_BEZIER, 250);
    RegisterProperty(PROP_ICONMARGINX, Key(gid_iconmarginx), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ICONMARGINY, Key(gid_iconmarginy), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_SELECTEDOPTION, Key(gid_selectedoption), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ONSELECT, Key(gid_onselect), TStrId());
    RegisterProperty<TStrId>(PROP_BGIMAGE, Key(gid_bgimage), TStrId());
    RegisterProperty<bool>(PROP_TRANSLATE, Key(gid_translate), true);
    RegisterProperty<bool>(PROP_USESELECTION, Key(gid_useselection), false);
    RegisterProperty<gal::TColor>(PROP_SELECTEDBGCOLOR, Key(gid_selectedbgcolor),
                                  gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_SELECTEDCOLOR, Key(gid_selectedcolor), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<TStrId>(PROP_VALIGN, Key(gid_valign), Key(gid_top));
    RegisterProperty(PROP_TEXTOFFSETY, Key(gid_textoffsety), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_FILE_ON, Key(gid_file_on), TStrId());
    RegisterProperty<TStrId>(PROP_FILE_OFF, Key(gid_file_off), TStrId());
    RegisterProperty<bool>(PROP_SCROLLARROWS, Key(gid_scrollarrows), true);
    RegisterProperty<TStrId>(PROP_ARROW_UP, Key(gid_arrow_up), TStrId("gui/tex/gr4_main_menu_little_arrow_up.tex"));
    RegisterProperty<TStrId>(PROP_ARROW_DOWN, Key(gid_arrow_down),
                             TStrId("gui/tex/gr4_main_menu_little_arrow_down.tex"));
    RegisterProperty(PROP_ARROW_UP_OFFSET, Key(gid_arrow_up_offset), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ARROW_DOWN_OFFSET, Key(gid_arrow_down_offset), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_SINGLELINE, Key(gid_singleline), false);
    RegisterProperty(PROP_ROWBORDER, Key(gid_rowborder), 0.0f, false, CURVE_NONE, 0);
}

void CTableView::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    if (mProvider == nullptr) mProvider = FindProvider(GetPropertyStrId(PROP_TABLEPROVIDER));
    canvas->Clear();
}

}  // namespace gui
}  // namespace vdl
