// Reads arbitrary bytes as a "VirtualUIs" value and resolves every virtual
// file it declared, with a binding whose value the input also chooses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GuiFuzzWorld.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

namespace {

// Answers every query with one real.
class VirtualFuzzProvider : public vdl::gui::IGameDataProvider {
public:
    TStr GetId() const override { return TStr("pick"); }
    // Nothing needs preparing: the manager sets the query's provider before it calls this, so the
    // query already leads here and carries no data.
    void CreateQuery(vdl::gui::CGameDataQuery*, vdl::res::CResLock) override {}
    float QueryTReal(const vdl::gui::CGameDataQuery*) const override { return mValue; }
    float mValue = 0.0f;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guifuzz::World();
    if (size < 4 || size > (1u << 18)) return 0;
    // The manager keeps a bare pointer to the provider, which is declared first and so outlives
    // it.
    VirtualFuzzProvider provider;
    // Any four bytes are accepted, so the binding can yield NaN, an infinity or a negative number
    // as well as a usable index.
    std::memcpy(&provider.mValue, data, 4);
    vdl::krt::CMemInputStream in(data + 4, unsigned(size - 4));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::LoadRes(&in, res)) return 0;
    vdl::gui::CGameDataManager manager;
    manager.AddProvider(&provider);
    vdl::gui::CGuiSystem system;
    system.Init(nullptr, &manager);
    const vdl::res::CResLock root(&res);
    // The same resource is offered twice, first as the value itself and then as a dictionary
    // holding it under "VirtualUIs", so both input shapes reach the parser. The limits below are
    // checked after both calls.
    system.ParseVirtualGUIs(root);
    system.ParseVirtualGUIs(root.DictFind(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("VirtualUIs")));
    if (system.GetVirtualGuiCount() > vdl::gui::CGuiSystem::kMaxVirtualGuis) std::abort();
    for (uint32_t i = 0; i < system.GetVirtualGuiCount(); ++i) {
        const vdl::gui::CGuiSystem::TVirtualGUI& gui = system.GetVirtualGui(i);
        if (gui.mFiles.size() > vdl::gui::CGuiSystem::kMaxVirtualFiles) std::abort();
        // The resolved file is dropped, since the point is to run the choice with the fuzzed
        // binding value.
        system.GetRealGUIFile(gui.mFile);
    }
    return 0;
}
