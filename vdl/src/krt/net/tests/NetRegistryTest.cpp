/*
 * Checks how message ids are given out and shared between registries, and how the descriptor
 * container binds handlers on top of them. A listener registry numbers its messages from 15
 * upwards; its table, written by CreateNetDataMsgs and applied by FillMessageTable, gives a talker
 * the same numbering. Registries initialised from a listener's registry form a family in which
 * messages and handlers spread to the other members. These tests work on registries directly,
 * without a connection. The container tests need a real listener, but feed messages straight to
 * ProcessMessage, so nothing crosses the network.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/krtNetMsgDescContainer.h"
#include "krt/net/krtNetMsgReg.h"

namespace {

using nettest::TName;
using vdl::krtNetMsgDesc;
using vdl::krtNetMsgReg;

krtNetMsgReg Make(vdl::krtNetPeerType type) {
    krtNetMsgReg registry;
    registry.Init(type);
    return registry;
}

// Works through a const reference because krtNetMsgReg is a handle: const covers the handle, not
// the registry behind it that gains the message.
krtNetMsgDesc AddInts(const krtNetMsgReg& registry, const std::string& name) {
    return registry.AddMsg(TName(name.c_str()), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
}

// Applies the listener's online table from `first` on to the talker.
void Announce(const krtNetMsgReg& listener, const krtNetMsgReg& talker, uint16_t first) {
    // The last argument is the end of the range, not a length: with first 15 and 17 messages the
    // table holds the entries for 15 and 16.
    vdl::krtNetData table;
    ASSERT_TRUE(listener.CreateNetDataMsgs(table, first, uint16_t(listener.MsgsCount())));
    // Nothing new to announce. Creating the empty table must still succeed, but there are no
    // entries to hand over.
    if (first == listener.MsgsCount()) return;
    talker.FillMessageTable(reinterpret_cast<const vdl::TListenerInfoMsg*>(table.DataPtr()), table.ItemsCount());
}

TEST(NetRegistry, EveryRegistryStartsWithTheKernelMessages) {
    for (vdl::krtNetPeerType type : {vdl::eNetPeer_Listener, vdl::eNetPeer_Talker}) {
        const krtNetMsgReg registry = Make(type);
        const krtNetMsgDesc version = registry.GetMsgInfo(11);
        EXPECT_STREQ(version.MsgStrId().GetText(), "ResVersionOk");
        EXPECT_EQ(version.DataTypeId(), vdl::dtl::TypeId<bool>());
        EXPECT_EQ(version.DataTypeSize(), 1);
        EXPECT_EQ(registry.MsgsCount(), 15u);
        // True for ids 0 to 14 and false for 15 to 19, which pins the border at which registered
        // messages begin.
        for (uint16_t id = 0; id < 20; ++id) EXPECT_EQ(registry.IsKernelMsg(id), id < 15) << "id " << id;
        EXPECT_FALSE(registry.IsValidMsgId(0xFFFF));
        // Looking up an unused id is allowed and gives a descriptor that is not ok.
        EXPECT_FALSE(registry.GetMsgInfo(15).IsOk());
    }
}

TEST(NetRegistry, TalkerLearnsIdsFromTheListenersTable) {
    const krtNetMsgReg listener = Make(vdl::eNetPeer_Listener);
    const krtNetMsgReg talker = Make(vdl::eNetPeer_Talker);
    EXPECT_EQ(AddInts(listener, "M1").MsgId(), 15);
    EXPECT_EQ(AddInts(listener, "M2").MsgId(), 16);
    // The type differs from the listener's int on purpose, while the item size of 4 agrees. The
    // type is a local matter and survives the exchange; the size must match across both sides.
    const krtNetMsgDesc mine = talker.AddMsg(TName("M2"), vdl::dtl::TypeId<short>(), 4, &vdl::krtNetDataRW_Raw);
    EXPECT_EQ(mine.MsgId(), 0xFFFF) << "a talker's own message waits offline";
    EXPECT_EQ(talker.MsgsCount(), 15u);
    Announce(listener, talker, 0);
    // 15 kernel messages plus "M1" and "M2". The kernel entries in the table and the talker's
    // waiting "M2" are matched by name and do not add second entries.
    EXPECT_EQ(talker.MsgsCount(), 17u);
    EXPECT_EQ(talker.GetMsgInfo(15).MsgStrId(), TName("M1"));
    EXPECT_EQ(talker.GetMsgInfo(15).DataTypeId(), nullptr) << "learned from the table: no type yet";
    EXPECT_EQ(talker.GetMsgInfo(16), mine) << "the offline descriptor moved online as it was";
    EXPECT_EQ(mine.MsgId(), 16);
    EXPECT_EQ(mine.DataTypeId(), vdl::dtl::TypeId<short>());

    const krtNetMsgDesc typed = AddInts(talker, "M1");
    EXPECT_EQ(typed.MsgId(), 15);
    EXPECT_EQ(typed.DataTypeId(), vdl::dtl::TypeId<int>()) << "registering a learned name sets its type";
    // "M1" was learned with an item size of 4, so asking for it with 8 gives a descriptor that is
    // not ok.
    EXPECT_FALSE(talker.AddMsg(TName("M1"), vdl::dtl::TypeId<int>(), 8, &vdl::krtNetDataRW_Raw).IsOk())
        << "another item size under the same name fails";
}

TEST(NetRegistry, NamesOfAt62CharactersOnly) {
    const krtNetMsgReg registry = Make(vdl::eNetPeer_Listener);
    EXPECT_TRUE(AddInts(registry, std::string(62, 'n')).IsOk());
    // 63 characters and a terminator would exactly fill the 64-byte name field of a table entry,
    // yet the limit is one lower.
    EXPECT_FALSE(AddInts(registry, std::string(63, 'n')).IsOk());
}

TEST(NetRegistry, HandlersReachAcceptedRegistriesBeforeAndAfter) {
    const krtNetMsgReg listener = Make(vdl::eNetPeer_Listener);
    const krtNetMsgDesc chat = AddInts(listener, "Chat");
    // This registry is derived from the listener's before "Chat" has a handler, and the second one
    // afterwards. The first must receive the handler when it is added, the second must copy it
    // during Init.
    krtNetMsgReg before(new vdl::krt::CNetMsgRegImp());
    ASSERT_TRUE(before.Get()->Init(listener.Get()));
    nettest::MessageLog log;
    chat.AddResponse(log.Response());
    krtNetMsgReg after(new vdl::krt::CNetMsgRegImp());
    ASSERT_TRUE(after.Get()->Init(listener.Get()));
    for (const krtNetMsgReg* child : {&before, &after}) {
        const krtNetMsgDesc copy = child->GetMsgInfo(chat.MsgId());
        ASSERT_TRUE(copy.IsOk());
        EXPECT_NE(copy, chat) << "each accepted registry has descriptors of its own";
        EXPECT_EQ(copy.ResponsesCount(), 1u);
        EXPECT_TRUE(listener.GetItsYours(copy)) << "a child's descriptor belongs to the family";
    }
    // Registered on a derived registry, the message goes up to the listener's and from there to
    // the sibling, and takes one id in all three.
    const krtNetMsgDesc late = AddInts(after, "Late");
    EXPECT_EQ(listener.GetMsgInfo(late.MsgId()).MsgStrId(), TName("Late"));
    EXPECT_EQ(before.GetMsgInfo(late.MsgId()).MsgStrId(), TName("Late"))
        << "a message an accepted registry registers reaches its siblings at the same id";
    // A newly made response removes the one added earlier, so responses are matched by what they
    // call and not by object identity.
    chat.RemoveResponse(log.Response());
    EXPECT_EQ(before.GetMsgInfo(chat.MsgId()).ResponsesCount(), 0u) << "removal reaches the children";
    EXPECT_FALSE(Make(vdl::eNetPeer_Listener).GetItsYours(chat)) << "an unrelated registry disowns it";
}

// Random registrations on both sides, then the table exchange: every name
// either side knows ends with the same id on both, as a plain map says.
TEST(NetRegistry, RandomRegistrationsAgreeWithAMapModel) {
    std::mt19937 random(68);
    for (int round = 0; round < 20; ++round) {
        const krtNetMsgReg listener = Make(vdl::eNetPeer_Listener);
        const krtNetMsgReg talker = Make(vdl::eNetPeer_Talker);
        std::map<std::string, int> model;  // listener name -> id
        int next = 15;
        std::vector<std::string> talkerOnly;
        uint16_t announced = 0;
        // Sixty steps over forty possible names make repeats common, which exercises registering a
        // name that is already there. Half of the steps go to the listener, a quarter to the
        // talker and a quarter announce the table.
        for (int step = 0; step < 60; ++step) {
            const std::string name = "msg" + std::to_string(random() % 40);
            switch (random() % 4) {
                case 0:
                case 1:
                    AddInts(listener, name);
                    // The model gives an id to a new name only; registering a known name again
                    // must not use up another one.
                    if (!model.count(name)) model[name] = next++;
                    break;
                case 2:
                    AddInts(talker, name);
                    break;
                default:
                    Announce(listener, talker, announced);
                    // Remembers how far the talker has been told. After three listener messages
                    // the count is 18, and the next announcement starts with id 18, so no entry is
                    // left out.
                    announced = uint16_t(listener.MsgsCount());
                    break;
            }
        }
        Announce(listener, talker, announced);
        ASSERT_EQ(listener.MsgsCount(), 15u + model.size());
        // Names that the talker alone registered stay offline and do not count towards its
        // messages, which is why the two counts can be equal.
        ASSERT_EQ(talker.MsgsCount(), listener.MsgsCount());
        for (const auto& entry : model) {
            EXPECT_EQ(listener.GetMsgInfo(uint16_t(entry.second)).MsgStrId(), TName(entry.first.c_str()));
            EXPECT_EQ(talker.GetMsgInfo(uint16_t(entry.second)).MsgStrId(), TName(entry.first.c_str()))
                << entry.first << " in round " << round;
        }
        for (int id = 0; id < 15; ++id) {
            EXPECT_EQ(talker.GetMsgInfo(uint16_t(id)).MsgStrId(), listener.GetMsgInfo(uint16_t(id)).MsgStrId());
        }
    }
}

// ---- Message descriptor container -------------------------------------------------

class NetContainer : public nettest::NetKernel {
protected:
    // The empty result listener means that nobody is told of connection events; these tests look
    // at handlers alone.
    void SetUp() override {
        NetKernel::SetUp();
        ASSERT_TRUE(vdl::krtNetConnection_CreateLocalListener(mListener, 0, vdl::krtNetConnection::TResultListener()));
    }
    void TearDown() override {
        mListener = vdl::krtNetConnection();
        NetKernel::TearDown();
    }
    // Dispatches one message of the name through the listener's registry.
    void Deliver(const char* name) {
        // AddMsg without a type gives the existing message's id, or registers the name if it is
        // new. A test that checks the message count therefore has to read it before calling this.
        const krtNetMsgDesc desc = mListener.Registry().GetMsgInfo(mListener.Registry().AddMsg(TName(name), nullptr, 0, nullptr).MsgId());
        vdl::krt::ProcessMessage(mListener, nullptr, desc, vdl::krtNetDataEmpty);
    }

    vdl::krtNetConnection mListener;
};

TEST_F(NetContainer, BindsOnceCallsInOrderAndUnbindsOnEnd) {
    vdl::krtNetMsgDescContainer container;
    EXPECT_FALSE(container.Init(vdl::krtNetConnection())) << "no connection";
    ASSERT_TRUE(container.Init(mListener));
    nettest::MessageLog first, second;
    // Two handlers under one name share a single registered message, and one delivery must reach
    // both of them.
    ASSERT_TRUE(container.BindResponse(TName("Start"), first.Response()));
    ASSERT_TRUE(container.BindResponse(TName("Start"), second.Response()));
    const uint32_t count = mListener.Registry().MsgsCount();
    Deliver("Start");
    EXPECT_EQ(mListener.Registry().MsgsCount(), count) << "registered once";
    EXPECT_EQ(first.Count("Start"), 1);
    EXPECT_EQ(second.Count("Start"), 1);

    // Looking up an unknown name with the index operator adds an entry for it, much as std::map
    // does, so the count is taken before the lookup.
    const size_t entries = container.Get()->MessagesCount();
    EXPECT_FALSE(container[TName("Never")].IsOk()) << "an unknown name gives an empty descriptor";
    EXPECT_EQ(container.Get()->MessagesCount(), entries + 1) << "and a new entry";
    container.AddMsg(TName("Never"));
    EXPECT_TRUE(container[TName("Never")].IsOk()) << "a later AddMsg registers it";

    // Read while the container is still bound, because End takes away its handlers and the id is
    // needed to show that the connection's registry is unchanged.
    const uint16_t id = container[TName("Start")].MsgId();
    container.End();
    Deliver("Start");
    EXPECT_EQ(first.Count("Start"), 1) << "no handler is called after End";
    EXPECT_EQ(mListener.Registry().AddMsg(TName("Start"), nullptr, 0, nullptr).MsgId(), id)
        << "the connection keeps the message";
}

TEST_F(NetContainer, DefaultResponsesMoveOnlyForward) {
    vdl::krtNetMsgDescContainer container;
    ASSERT_TRUE(container.Init(mListener));
    EXPECT_TRUE(container.BindDefaultResponse(TName("Quiet"))) << "true without a default";
    nettest::MessageLog defaults, later;
    container.SetDefaultResponse(defaults.Response());
    // With a default set, these three names are bound to it. "Quiet" was bound earlier and stays
    // without a handler.
    for (const char* name : {"A", "B", "C"}) container.BindDefaultResponse(TName(name));
    Deliver("A");
    Deliver("Quiet");
    EXPECT_EQ(defaults.Count("A"), 1);
    EXPECT_EQ(defaults.Count("Quiet"), 0) << "bound before any default was set";
    // Replacing the default detaches the old one from "A", "B" and "C" without attaching the new
    // one, so the next "B" reaches neither log. The new default would serve names bound from here
    // on.
    container.SetDefaultResponse(later.Response());
    Deliver("B");
    EXPECT_EQ(defaults.Count("B"), 0) << "the old default left its messages";
    EXPECT_EQ(later.Count("B"), 0) << "the new one is not bound to them";
}

}  // namespace
