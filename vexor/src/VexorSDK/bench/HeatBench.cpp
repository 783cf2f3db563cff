// Heat encoding against protobuf on equivalent messages (benchrecords.tdfs and
// benchrecords.proto): encode into a reused buffer, decode into a reused
// record. Goal: Heat within 1.5x of protobuf both ways.
#include "authentication.h"
#include "benchrecords.h"
#include "gamemanager.h"
#include "redirector.h"
#include "stats.h"
#include "utiltypes.h"
#include "bench/benchrecords.pb.h"
#include "online/FakeGameManager.h"

#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "BenchAllocations.h"

namespace {

// Times Heat and protobuf on records filled with matching values. Overloads of fillHeat and
// fillProto prepare a pair, then the templates heatEncode, protoEncode, heatDecode and protoDecode
// run the timed loops. Reply records without setters are filled by decoding bytes, written either
// by HeatWriter or by the fake game manager. The copy benchmarks and the leaderboard decodes also
// report allocations, as the growth of gSdkAllocs and gNewCalls since just before the loop. The
// two fills of a pair have to be changed together, or the timings no longer describe equivalent
// messages.
void fillHeat(Vexor::Bench::UserIdent& user, int i) {
    user.setAccountId(1000000000000LL + i);
    user.setAccountLocale(0x656E5553);
    user.setExternalId(76561197960265728ULL + i);
    user.setPersonaId(2000000000LL + i);
    user.setName(("Player_" + std::to_string(i) + "_Nickname").c_str());
    user.setNamespace("cem_ea_id");
}

// Uses the same formulas as the Heat fill: index 7 gives account 1000000000007 and the name
// Player_7_Nickname. The field is called namespace_name because namespace is a C++ keyword.
void fillProto(vexorbench::UserIdent& user, int i) {
    user.set_account_id(1000000000000LL + i);
    user.set_account_locale(0x656E5553);
    user.set_external_id(76561197960265728ULL + i);
    user.set_persona_id(2000000000LL + i);
    user.set_name("Player_" + std::to_string(i) + "_Nickname");
    user.set_namespace_name("cem_ea_id");
}

void fillHeat(Vexor::Bench::GameAttributes& game) {
    game.setGameId(123456789);
    for (int i = 0; i < 16; ++i) {
        // The longest key, "attribute_15", has 12 characters and fits well within the 33 of the
        // key type.
        Vexor::TdfString<33> key;
        key.set(("attribute_" + std::to_string(i)).c_str());
        // Indexing the map with a new key creates the entry, and the text is then set in place.
        game.getAttributes()[key].set(("value_of_attribute_" + std::to_string(i)).c_str());
    }
    game.getWhere().setHost("game-server-01.example.test");
}

// Writes the same 16 keys and values, as map entries created by operator[].
void fillProto(vexorbench::GameAttributes& game) {
    game.set_game_id(123456789);
    for (int i = 0; i < 16; ++i)
        (*game.mutable_attributes())["attribute_" + std::to_string(i)] = "value_of_attribute_" + std::to_string(i);
    game.set_host("game-server-01.example.test");
}

template <typename Record>
void heatEncode(benchmark::State& state, Record& record) {
    // Allocated once, outside the loop, so its cost is not timed. It holds 65536 bytes; a record
    // that encodes to more needs a larger block.
    std::vector<uint8_t> block(1 << 16);
    Vexor::RawBuffer buffer(block.data(), static_cast<uint32_t>(block.size()));
    Vexor::HeatEncoder encoder;
    for (auto _ : state) {
        // Moves the write position back to the start. Without it each pass would append after the
        // last one and run through the block.
        buffer.reset();
        encoder.encode(&buffer, &record);
        benchmark::DoNotOptimize(buffer.tail());
    }
    // The record does not change between passes, so the size left by the last encode stands for
    // every iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * buffer.datasize());
}

template <typename Message>
void protoEncode(benchmark::State& state, const Message& message) {
    std::vector<uint8_t> block(1 << 16);
    size_t size = 0;
    for (auto _ : state) {
        // Has to come before the serialize call, which relies on the sizes this one computes and
        // caches in the message and its children. It is part of the cost of a protobuf encode, so
        // it is timed.
        size = message.ByteSizeLong();
        // Writes without a bounds check, so the block must be at least as large as the size just
        // computed.
        message.SerializeWithCachedSizesToArray(block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The source is encoded once, before the loop, and every pass decodes those same bytes. The result
// goes into one target that lives across passes, so the passes after the first write over an
// already filled record.
template <typename Record>
void heatDecode(benchmark::State& state, Record& source) {
    std::vector<uint8_t> block(1 << 16);
    Vexor::RawBuffer out(block.data(), static_cast<uint32_t>(block.size()));
    Vexor::HeatEncoder encoder;
    encoder.encode(&out, &source);
    uint32_t size = out.datasize();
    Record target(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    for (auto _ : state) {
        // A new buffer per pass starts reading at the first byte again, whatever position the
        // previous decode reached.
        Vexor::RawBuffer in(block.data(), size);
        // The bytes are already in the block; this only moves the write position past them so the
        // decoder sees them as data.
        in.put(size);
        // No string buffer is requested, so the encoded bytes have to outlive the target. They do,
        // because block is declared first and destroyed last.
        Vexor::HeatDecoder decoder(nullptr, false, 0);
        decoder.decode(&in, &target);
        benchmark::DoNotOptimize(&target);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// ParseFromArray clears the target before reading, so repeated fields do not grow from pass to
// pass, and protobuf can reuse memory the message already holds.
template <typename Message>
void protoDecode(benchmark::State& state, const Message& source) {
    std::string bytes = source.SerializeAsString();
    Message target;
    for (auto _ : state) {
        target.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(&target);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_HeatEncode_UserIdent(benchmark::State& state) {
    Vexor::Bench::UserIdent user(Vexor::MEM_GROUP_FRAMEWORK);
    // The protobuf side uses index 7 as well; any other number would change the name and ids on
    // one side only.
    fillHeat(user, 7);
    heatEncode(state, user);
}
void BM_ProtoEncode_UserIdent(benchmark::State& state) {
    vexorbench::UserIdent user;
    fillProto(user, 7);
    protoEncode(state, user);
}
void BM_HeatDecode_UserIdent(benchmark::State& state) {
    Vexor::Bench::UserIdent user(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(user, 7);
    heatDecode(state, user);
}
void BM_ProtoDecode_UserIdent(benchmark::State& state) {
    vexorbench::UserIdent user;
    fillProto(user, 7);
    protoDecode(state, user);
}

void BM_HeatEncode_List100(benchmark::State& state) {
    Vexor::Bench::UserList list(Vexor::MEM_GROUP_FRAMEWORK);
    // pull_back adds an element and returns a pointer to it, which is filled in place without a
    // temporary record.
    for (int i = 0; i < 100; ++i)
        fillHeat(*list.getUsers().pull_back(), i);
    heatEncode(state, list);
}
void BM_ProtoEncode_List100(benchmark::State& state) {
    vexorbench::UserList list;
    // The same indices 0 to 99 as the Heat list, so names grow from one to two digits at the same
    // elements.
    for (int i = 0; i < 100; ++i)
        fillProto(*list.add_users(), i);
    protoEncode(state, list);
}
void BM_HeatDecode_List100(benchmark::State& state) {
    Vexor::Bench::UserList list(Vexor::MEM_GROUP_FRAMEWORK);
    // The list is only the source of the bytes; the timed decode fills a separate list inside
    // heatDecode.
    for (int i = 0; i < 100; ++i)
        fillHeat(*list.getUsers().pull_back(), i);
    heatDecode(state, list);
}
void BM_ProtoDecode_List100(benchmark::State& state) {
    vexorbench::UserList list;
    for (int i = 0; i < 100; ++i)
        fillProto(*list.add_users(), i);
    protoDecode(state, list);
}

void BM_HeatEncode_MapUnion(benchmark::State& state) {
    Vexor::Bench::GameAttributes game(Vexor::MEM_GROUP_FRAMEWORK);
    // Picks the GameAttributes overload, which fills 16 map entries and the host.
    fillHeat(game);
    heatEncode(state, game);
}
void BM_ProtoEncode_MapUnion(benchmark::State& state) {
    vexorbench::GameAttributes game;
    fillProto(game);
    protoEncode(state, game);
}
void BM_HeatDecode_MapUnion(benchmark::State& state) {
    Vexor::Bench::GameAttributes game(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(game);
    heatDecode(state, game);
}
void BM_ProtoDecode_MapUnion(benchmark::State& state) {
    vexorbench::GameAttributes game;
    fillProto(game);
    protoDecode(state, game);
}

}  // namespace

// Actual-mode clones of the bootstrap replies against protobuf's CopyFrom of
// equivalent messages; allocations per iteration are reported as counters.
void fillPreAuth(Vexor::Util::PreAuthResponse& reply) {
    // Only the configuration map is filled, with 32 entries; the other members of the reply keep
    // their initial state, and the protobuf side fills nothing else either.
    for (int i = 0; i < 32; ++i) {
        Vexor::TdfString<65> key;
        key.set(("configurationKey" + std::to_string(i)).c_str());
        reply.getConfig().getConfig()[key].set(("value of entry " + std::to_string(i)).c_str());
    }
}

void fillInstance(Vexor::Redirector::ServerInstanceInfo& info) {
    for (int i = 0; i < 4; ++i) {
        // The texts have 27 characters in a string type sized 1025, so a copy that kept full
        // capacities would be far larger than one that keeps actual lengths.
        Vexor::TdfString<1025> text;
        text.set(("redirector message number " + std::to_string(i)).c_str());
        info.getMessages().push_back(text);
    }
}

void BM_TdfClone_PreAuthResponse(benchmark::State& state) {
    Vexor::Util::PreAuthResponse reply(Vexor::MEM_GROUP_FRAMEWORK);
    fillPreAuth(reply);
    // Both counts are read after the fill, so the allocations that build the source are left out.
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        // The true asks for the actual-length form; the leaderboard benchmark passes false for the
        // capacity form.
        Vexor::Util::PreAuthResponse* copy = reply.clone(Vexor::MEM_GROUP_FRAMEWORK, true);
        benchmark::DoNotOptimize(copy);
        // Released inside the loop, so the timing covers both making and freeing a copy and memory
        // does not build up. The group must be the one the clone was made in.
        Vexor::destroyInGroup(Vexor::MEM_GROUP_FRAMEWORK, copy);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

// Creates and deletes a message per pass, to match the clone, which also produces a new object
// each time.
void BM_ProtoCopy_PreAuthResponse(benchmark::State& state) {
    vexorbench::PreAuthReply reply;
    for (int i = 0; i < 32; ++i)
        (*reply.mutable_config())["configurationKey" + std::to_string(i)] = "value of entry " + std::to_string(i);
    // Both counters are sampled on the protobuf side too, so the reported figure comes from the
    // same calculation as the clone's.
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        vexorbench::PreAuthReply* copy = new vexorbench::PreAuthReply;
        copy->CopyFrom(reply);
        benchmark::DoNotOptimize(copy);
        delete copy;
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

void BM_TdfClone_ServerInstanceInfo(benchmark::State& state) {
    Vexor::Redirector::ServerInstanceInfo info(Vexor::MEM_GROUP_FRAMEWORK);
    fillInstance(info);
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    // The same clone and destroy cycle as for PreAuthResponse, but over 4 list texts in place of
    // 32 map entries.
    for (auto _ : state) {
        Vexor::Redirector::ServerInstanceInfo* copy = info.clone(Vexor::MEM_GROUP_FRAMEWORK, true);
        benchmark::DoNotOptimize(copy);
        Vexor::destroyInGroup(Vexor::MEM_GROUP_FRAMEWORK, copy);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

void BM_ProtoCopy_ServerInstanceInfo(benchmark::State& state) {
    // Only the messages are filled, as in fillInstance, with the same four texts.
    vexorbench::InstanceReply info;
    for (int i = 0; i < 4; ++i)
        info.add_messages("redirector message number " + std::to_string(i));
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        // Allocated with new so that the object itself is counted, as the clone's object is.
        vexorbench::InstanceReply* copy = new vexorbench::InstanceReply;
        copy->CopyFrom(info);
        benchmark::DoNotOptimize(copy);
        delete copy;
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}


// The authentication records against their protobuf equivalents: encode into
// a reused buffer and decode into a reused record. Goal: within 1.5x. The
// records have getters only, so they are filled by decoding what the
// equivalent Heat bytes would be, written here from protobuf-like values.
struct HeatWriter {
    std::vector<uint8_t> out;
    // Writes the low 24 bits of the tag, high byte first, then one byte with the type in the upper
    // half and the size in the lower. A size of 15 or more puts 15 there and follows with varsize.
    // For example, type 1 with size 10 gives 1A, and with size 25 gives 1F 19.
    void header(uint32_t tag, uint8_t type, uint32_t size) {
        out.push_back(static_cast<uint8_t>(tag >> 16));
        out.push_back(static_cast<uint8_t>(tag >> 8));
        out.push_back(static_cast<uint8_t>(tag));
        if (size < 15) {
            out.push_back(static_cast<uint8_t>((type << 4) | size));
        } else {
            out.push_back(static_cast<uint8_t>((type << 4) | 15));
            varsize(size);
        }
    }
    // Below 0x80 the value is one byte. Otherwise the upper bits come first with the top bit set,
    // then the low 7 bits: 200 becomes 81 48. There are at most two bytes, so the value must stay
    // below 16384.
    void varsize(uint32_t value) {
        if (value >= 0x80)
            out.push_back(static_cast<uint8_t>((value >> 7) | 0x80));
        out.push_back(static_cast<uint8_t>(value & 0x7F));
    }
    // The size includes the closing zero byte, so an empty text still has size 1: its header ends
    // in 11 and one zero follows.
    void text(uint32_t tag, const std::string& value) {
        header(tag, 1, static_cast<uint32_t>(value.size() + 1));
        out.insert(out.end(), value.begin(), value.end());
        out.push_back(0);
    }
    // Writes the value high byte first. With width 4 the shifts are 24, 16, 8 and 0, so 1300000000
    // becomes 4D 7C 6D 00. Type and width are not checked against each other; the calls below pair
    // type 2 with 1 byte, 6 and 7 with 4, and 8 and 9 with 8.
    void number(uint32_t tag, uint8_t type, uint64_t value, int width) {
        header(tag, type, static_cast<uint32_t>(width));
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    }
    // Writes the fields and the zero byte that ends the record, but no header, so it serves both
    // as a list element and as a nested record. Tags ascend, as they do within each record written
    // by the fills below.
    void personaBody(int i) {
        text(0x933BAD, "Persona number " + std::to_string(i));
        number(0xB21CF4, 7, 1300000000u, 4);
        number(0xC29900, 8, 0x100000000ull + static_cast<uint64_t>(i), 8);
        number(0xE32966, 9, 0, 8);
        number(0xE34E70, 6, 0, 4);
        out.push_back(0);
    }
    // The header's size is 1 whatever the count, and the real count follows as a varsize. For 8
    // personas the bytes after the tag are A1 08 00, then the 8 bodies back to back with no header
    // of their own.
    void personaList(uint32_t tag, int count) {
        header(tag, 10, 1);
        varsize(static_cast<uint32_t>(count));
        out.push_back(0x00);
        for (int i = 0; i < count; ++i)
            personaBody(i);
    }
};

template <typename Record>
void decodeInto(Record& record, std::vector<uint8_t> bytes) {
    // The vector is taken by value and dies on return, so nothing in the record may still point
    // into it.
    Vexor::RawBuffer in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.put(static_cast<uint32_t>(bytes.size()));
    // With a string buffer the texts are copied: the record outlives the bytes.
    Vexor::HeatDecoder decoder(nullptr, true, static_cast<uint32_t>(bytes.size()));
    // Stops the program if the bytes do not decode, so that a half-filled record is never timed.
    if (!decoder.decode(&in, &record))
        abort();
}

// Leaves out the two zero numbers that personaBody writes; on this side those fields stay at their
// default.
void fillProtoPersona(vexorbench::PersonaDetails* persona, int i) {
    persona->set_display_name("Persona number " + std::to_string(i));
    persona->set_last_authenticated(1300000000u);
    persona->set_persona_id(0x100000000ll + i);
}

// Shared by the Heat and protobuf login fills so the lengths agree. With its closing zero it takes
// 57 bytes, so HeatWriter::header uses the long form, 1F 39.
const char* const kToken = "c2VjcmV0LWxvZ2luLXRva2VuLWZvci1zaWxlbnQtbG9naW5zLW9ubHk=";

void fillHeat(Vexor::Authentication::LoginResponse& reply) {
    HeatWriter w;
    w.text(0xC23D2B, kToken);
    // Eight personas, the number in the benchmark name LoginResponse8 and in the protobuf loop.
    w.personaList(0xC2CCF4, 8);
    w.text(0xC32A76, "/privacy/2011");
    // An empty text still takes six bytes: three of tag, one of type and size 1, one closing zero
    // would make five with the tag.
    w.text(0xCEB979, "");
    w.number(0xCF086D, 2, 1, 1);
    w.text(0xD28CF4, "https://tos.example.test");
    w.text(0xD35CA9, "/tos/2011");
    w.number(0xD69900, 8, 0x100000005ull, 8);
    // The writer's bytes are copied into the call, and the record keeps its own texts once w is
    // gone.
    decodeInto(reply, w.out);
}

void fillProto(vexorbench::LoginReply& reply) {
    reply.set_pc_login_token(kToken);
    // Ids and names come from the same index as in personaList, so persona 3 is "Persona number 3"
    // on both sides.
    for (int i = 0; i < 8; ++i)
        fillProtoPersona(reply.add_personas(), i);
    reply.set_privacy_policy_uri("/privacy/2011");
    reply.set_is_spammable(1);
    reply.set_tos_host("https://tos.example.test");
    reply.set_tos_uri("/tos/2011");
    reply.set_user_id(0x100000005ll);
}

void fillHeat(Vexor::Authentication::FullLoginResponse& reply) {
    HeatWriter w;
    w.number(0x867D70, 2, 0, 1);
    w.text(0xC23D2B, kToken);
    w.text(0xC32A76, "/privacy/2011");
    // Opens a nested record. The numbers and texts that follow belong to it until its closing zero
    // byte is written.
    w.header(0xCE5CF3, 0, 0);
    w.number(0x8B5A64, 7, 4242, 4);
    w.number(0x9B2CF4, 2, 0, 1);
    w.text(0xAE5E40, "session-key-0123456789abcdef");
    w.number(0xB2CBE7, 8, 1300000000u, 8);
    w.text(0xB61A6C, "player@example.test");
    // Opens a second level, which personaBody closes with its own zero. The number after it is
    // therefore back in the outer nested record.
    w.header(0xC24D2C, 0, 0);
    w.personaBody(0);
    w.number(0xD69900, 8, 0x100000005ull, 8);
    // Closes the record opened before the persona. Without this byte the remaining three fields
    // would be read as part of it.
    w.out.push_back(0);
    w.number(0xCF086D, 2, 1, 1);
    w.text(0xD28CF4, "https://tos.example.test");
    w.text(0xD35CA9, "/tos/2011");
    decodeInto(reply, w.out);
}

void fillProto(vexorbench::FullLoginReply& reply) {
    reply.set_pc_login_token(kToken);
    reply.set_privacy_policy_uri("/privacy/2011");
    // Asking for the mutable sub-message creates it; the nesting matches the Heat bytes, with the
    // persona inside the session.
    vexorbench::SessionInfo* session = reply.mutable_session_info();
    session->set_vexor_user_id(4242);
    session->set_session_key("session-key-0123456789abcdef");
    session->set_last_login_date_time(1300000000);
    session->set_email("player@example.test");
    fillProtoPersona(session->mutable_persona(), 0);
    session->set_user_id(0x100000005ll);
    reply.set_is_spammable(1);
    reply.set_tos_host("https://tos.example.test");
    reply.set_tos_uri("/tos/2011");
}

// This record has setters, so it is filled directly and needs neither HeatWriter nor decodeInto.
void fillHeat(Vexor::Authentication::CreateAccountParameters& request) {
    request.setBirthDay(14);
    request.setBirthMonth(2);
    request.setBirthYear(1990);
    request.setIsoCountryCode("US");
    request.setIsoLanguageCode("en");
    request.setEmail("new.player@example.test");
    request.setQxEmailAllowed(1);
    request.setPassword("a long enough password");
    request.setTosVersion("/tos/2011");
}

void fillProto(vexorbench::CreateAccount& request) {
    request.set_birth_day(14);
    request.set_birth_month(2);
    request.set_birth_year(1990);
    request.set_iso_country_code("US");
    request.set_iso_language_code("en");
    request.set_email("new.player@example.test");
    request.set_qx_email_allowed(1);
    request.set_password("a long enough password");
    // Makes the empty sub-message present, so it takes part in the encoding although no field of
    // it is set.
    request.mutable_user_profile();
    request.set_tos_version("/tos/2011");
}

void fillHeat(Vexor::Authentication::ListDeviceAccountsResponse& reply) {
    HeatWriter w;
    w.header(0xD73CAC, 10, 1);
    // Four elements follow, each made of an email, a list of 4 personas and a closing zero, which
    // comes to 16 personas in all.
    w.varsize(4);
    w.out.push_back(0x00);
    for (int user = 0; user < 4; ++user) {
        w.text(0xB61A6C, "device.user" + std::to_string(user) + "@example.test");
        w.personaList(0xC2CCF4, 4);
        // Ends one user. The personas inside the list have already ended themselves, so this zero
        // belongs to the enclosing element.
        w.out.push_back(0);
    }
    decodeInto(reply, w.out);
}

// Uses the same two loop counts of 4, so both sides hold 16 personas with ids repeating from user
// to user.
void fillProto(vexorbench::DeviceAccounts& reply) {
    for (int user = 0; user < 4; ++user) {
        vexorbench::UserDetails* details = reply.add_users();
        details->set_email("device.user" + std::to_string(user) + "@example.test");
        for (int i = 0; i < 4; ++i)
            fillProtoPersona(details->add_personas(), i);
    }
}

// Defines and registers four benchmarks for one pair of types. The fills are picked by overload,
// and as these are ordinary functions the overloads must be declared before the macro is used.
// Name is pasted into the function names and so shows up in the results.
#define VEXOR_AUTH_BENCH(Name, HeatType, ProtoType)                               \
    void BM_HeatEncode_##Name(benchmark::State& state) {                        \
        HeatType record(Vexor::MEM_GROUP_FRAMEWORK);                            \
        fillHeat(record);                                                       \
        heatEncode(state, record);                                              \
    }                                                                           \
    void BM_ProtoEncode_##Name(benchmark::State& state) {                       \
        ProtoType message;                                                      \
        fillProto(message);                                                     \
        protoEncode(state, message);                                            \
    }                                                                           \
    void BM_HeatDecode_##Name(benchmark::State& state) {                        \
        HeatType record(Vexor::MEM_GROUP_FRAMEWORK);                            \
        fillHeat(record);                                                       \
        heatDecode(state, record);                                              \
    }                                                                           \
    void BM_ProtoDecode_##Name(benchmark::State& state) {                       \
        ProtoType message;                                                      \
        fillProto(message);                                                     \
        protoDecode(state, message);                                            \
    }                                                                           \
    BENCHMARK(BM_HeatEncode_##Name);                                            \
    BENCHMARK(BM_ProtoEncode_##Name);                                           \
    BENCHMARK(BM_HeatDecode_##Name);                                            \
    BENCHMARK(BM_ProtoDecode_##Name);

// The four uses give 16 benchmarks, such as BM_HeatEncode_LoginResponse8. They are registered
// where they stand, ahead of the registrations at the end of the file.
VEXOR_AUTH_BENCH(LoginResponse8, Vexor::Authentication::LoginResponse, vexorbench::LoginReply)
VEXOR_AUTH_BENCH(FullLoginResponse, Vexor::Authentication::FullLoginResponse, vexorbench::FullLoginReply)
VEXOR_AUTH_BENCH(CreateAccountParameters, Vexor::Authentication::CreateAccountParameters, vexorbench::CreateAccount)
VEXOR_AUTH_BENCH(DeviceAccounts4x4, Vexor::Authentication::ListDeviceAccountsResponse, vexorbench::DeviceAccounts)
#undef VEXOR_AUTH_BENCH

// The game-manager records against their protobuf equivalents: decode of a
// join notification of 10 players with 4 attributes each, encode of a
// creation request as the game fills it, and a capacity-form copy of the
// replicated game into a reused record. Goals: within 1.5x for decode and
// encode, within 2x and no more allocations for the copy.
namespace {

// The single source for both sides: the Heat notification is written from it and the protobuf fill
// reads its fields. The host and admin id 1000 is the first player of benchRoster, and game id 77
// is repeated in each player there.
vexortest::FakeGame benchGame() {
    vexortest::FakeGame game;
    game.gameId = 77;
    game.name = "r05_arena";
    game.state = 131;
    // 0x107 sets bits 0, 1, 2 and 8; the creation request uses the same value.
    game.settings = 0x107;
    game.publicSlots = 10;
    game.maxPlayers = 10;
    game.topology = 132;
    game.protocolVersion = 1;
    game.protocolVersionText = "match_any_protocol";
    game.hostId = 1000;
    game.admins = {1000};
    game.attributes = {{"map", "harbour"}, {"mode", "ctf"}, {"ranked", "1"}, {"region", "eu-west"}};
    game.hostAddresses = {{"game-server-01.example.test", 3659}};
    // Two teams of 5 take the 10 players exactly. Their ids 10 and 20 and indices 0 and 1 are the
    // ones the roster assigns.
    game.teams = {{5, 10, 0}, {5, 20, 1}};
    game.uuid = "6b1f0e6c-0000-4000-8000-000000000077";
    return game;
}

std::vector<vexortest::FakeGamePlayer> benchRoster() {
    std::vector<vexortest::FakeGamePlayer> roster;
    for (uint32_t i = 0; i < 10; ++i) {
        vexortest::FakeGamePlayer player;
        player.playerId = 1000 + i;
        player.gameId = 77;
        player.name = "Player_" + std::to_string(i) + "_Nickname";
        player.externalId = 76561197960265728ull + i;
        // Four attributes per player, two of them built from the index: player 3 gets kit "k3" and
        // rank "3".
        player.attributes = {{"class", "scout"}, {"kit", "k" + std::to_string(i)}, {"rank", std::to_string(i)},
                             {"skin", "default"}};
        player.address = {"player" + std::to_string(i) + ".example.test", 3659};
        player.slotId = static_cast<uint8_t>(i);
        player.state = 4;
        // Even players join team 10 with index 0 and odd ones team 20 with index 1, so each team
        // gets five.
        player.teamId = i % 2 ? 20 : 10;
        player.teamIndex = static_cast<uint16_t>(i % 2);
        roster.push_back(player);
    }
    return roster;
}

void fillProto(vexorbench::GmGameData& game) {
    const vexortest::FakeGame fake = benchGame();
    game.add_admins(1000);
    for (const auto& entry : fake.attributes)
        (*game.mutable_attributes())[entry.first] = entry.second;
    // Public slots go in first and private slots second, the order the creation request fill uses
    // as well.
    game.add_slot_capacities(fake.publicSlots);
    game.add_slot_capacities(fake.privateSlots);
    game.set_game_id(fake.gameId);
    game.set_name(fake.name);
    game.set_settings(fake.settings);
    game.set_state(fake.state);
    game.set_protocol_version(fake.protocolVersion);
    vexorbench::GmAddress* address = game.add_host_addresses();
    // Takes the first address without a check, so benchGame must list at least one.
    address->set_host_name(fake.hostAddresses[0].hostName);
    address->set_port(fake.hostAddresses[0].port);
    game.set_extra32(0xFFFFFFFFu);
    game.set_max_players(fake.maxPlayers);
    // Calling the mutable accessor is enough to make the empty sub-message present in the encoded
    // bytes; the platform host below is handled the same way.
    game.mutable_qos();
    game.set_topology(fake.topology);
    game.mutable_platform_host();
    for (const vexortest::FakeTeam& team : fake.teams) {
        vexorbench::GmTeam* entry = game.add_teams();
        entry->set_capacity(team.capacity);
        entry->set_team_id(team.teamId);
        entry->set_team_index(team.teamIndex);
    }
    game.mutable_topology_host()->set_player_id(fake.hostId);
    game.set_uuid(fake.uuid);
    game.set_protocol_version_text(fake.protocolVersionText);
}

void fillProto(vexorbench::GmJoinGame& notice) {
    // Resolves to the overload for the game data, which fills the nested message in place.
    fillProto(*notice.mutable_game());
    // The roster is a temporary that the range-based loop keeps alive until it ends, so the
    // reference to each player stays valid.
    for (const vexortest::FakeGamePlayer& fake : benchRoster()) {
        vexorbench::GmPlayer* player = notice.add_roster();
        player->set_external_id(fake.externalId);
        player->set_game_id(fake.gameId);
        player->set_name(fake.name);
        player->mutable_qos();
        for (const auto& entry : fake.attributes)
            (*player->mutable_attributes())[entry.first] = entry.second;
        player->set_player_id(fake.playerId);
        player->mutable_address()->set_host_name(fake.address.hostName);
        player->mutable_address()->set_port(fake.address.port);
        player->set_slot_id(fake.slotId);
        player->set_state(fake.state);
        player->set_team_id(fake.teamId);
        player->set_team_index(fake.teamIndex);
        player->set_extra32(0xFFFFFFFFu);
    }
}

void fillHeat(Vexor::GameManager::NotifyJoinGame& notice) {
    // The notification is written by the fake server's own writer and decoded into the record.
    // decodeInto copies the texts, because the payload is gone when this returns.
    decodeInto(notice, vexortest::FakeGameManager::NotifyJoinGamePayload(benchGame(), benchRoster()));
}

// As the game fills a creation request: topology 132, public slots 10,
// settings 0x107, the protocol text matching any, one host address.
void fillHeat(Vexor::GameManager::CreateGameRequest& request) {
    request.setGameName("r05_arena");
    request.setNetworkTopology(132);
    // Only the public entry is set; the protobuf side spells out both as 10 and 0.
    request.getSlotCapacities()[Vexor::GameManager::SLOT_PUBLIC] = 10;
    request.getGameSettings().setBits(0x107);
    request.setGameProtocolVersionString(Vexor::GameManager::GAME_PROTOCOL_VERSION_MATCH_ANY);
    request.setGameProtocolVersion(1);
    request.setMaxPlayerCapacity(10);
    Vexor::NetworkAddress* address = request.getHostNetworkAddressList().pull_back();
    // A list that cannot supply an element would leave the request without its address, so the
    // program stops instead of timing a smaller message.
    if (address == nullptr)
        abort();
    // The member has to be made active before it is fetched; the fetched pointer is still tested
    // for null before use.
    address->switchActiveMember(Vexor::NetworkAddress::MEMBER_HOSTNAMEADDRESS);
    if (Vexor::HostNameAddress* host = address->getHostNameAddress()) {
        host->setHostName("game-server-01.example.test");
        host->setPort(3659);
    }
}

void fillProto(vexorbench::GmCreateGame& request) {
    request.set_name("r05_arena");
    request.set_topology(132);
    request.add_slot_capacities(10);
    request.add_slot_capacities(0);
    request.set_settings(0x107);
    request.set_protocol_version_text("match_any_protocol");
    request.set_protocol_version(1);
    request.set_max_players(10);
    vexorbench::GmAddress* address = request.add_host_addresses();
    address->set_host_name("game-server-01.example.test");
    address->set_port(3659);
    // The Heat fill does not touch the joining team and leaves it as the record starts out; here
    // both values are written explicitly.
    request.set_joining_team_id(0xFFFF);
    request.set_joining_team_index(0xFFFF);
}

void BM_HeatDecode_NotifyJoinGame10x4(benchmark::State& state) {
    Vexor::GameManager::NotifyJoinGame notice(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(notice);
    // heatDecode encodes the notice again first, so the timed bytes come from the SDK's encoder
    // and not from the fake server's writer.
    heatDecode(state, notice);
}
void BM_ProtoDecode_NotifyJoinGame10x4(benchmark::State& state) {
    vexorbench::GmJoinGame notice;
    // Builds the game and all 10 players from the same helpers as the Heat notice.
    fillProto(notice);
    protoDecode(state, notice);
}
void BM_HeatEncode_CreateGameRequest(benchmark::State& state) {
    Vexor::GameManager::CreateGameRequest request(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(request);
    heatEncode(state, request);
}
void BM_ProtoEncode_CreateGameRequest(benchmark::State& state) {
    vexorbench::GmCreateGame request;
    fillProto(request);
    protoEncode(state, request);
}
void BM_TdfCopyCapacity_ReplicatedGameData(benchmark::State& state) {
    Vexor::GameManager::NotifyJoinGame notice(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(notice);
    // One target serves every pass, in contrast to the clone benchmarks, so this measures
    // overwriting an existing record and not creating one.
    Vexor::GameManager::ReplicatedGameData target(Vexor::MEM_GROUP_FRAMEWORK);
    // Read before the first copy, so whatever the still empty target has to allocate on that pass
    // is included in the count.
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        // The false selects the capacity form, the same flag value as in the leaderboard clone.
        notice.getGameData().copyInto(target, false);
        benchmark::DoNotOptimize(&target);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}
void BM_ProtoCopy_ReplicatedGameData(benchmark::State& state) {
    vexorbench::GmGameData game;
    fillProto(game);
    vexorbench::GmGameData target;
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        // CopyFrom clears the target first, so its repeated fields do not grow, and protobuf can
        // reuse what the message holds from the previous pass.
        target.CopyFrom(game);
        benchmark::DoNotOptimize(&target);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

}  // namespace

BENCHMARK(BM_HeatDecode_NotifyJoinGame10x4);
BENCHMARK(BM_ProtoDecode_NotifyJoinGame10x4);
BENCHMARK(BM_HeatEncode_CreateGameRequest);
BENCHMARK(BM_ProtoEncode_CreateGameRequest);
BENCHMARK(BM_TdfCopyCapacity_ReplicatedGameData);
BENCHMARK(BM_ProtoCopy_ReplicatedGameData);
BENCHMARK(BM_TdfClone_PreAuthResponse);
BENCHMARK(BM_ProtoCopy_PreAuthResponse);
BENCHMARK(BM_TdfClone_ServerInstanceInfo);
BENCHMARK(BM_ProtoCopy_ServerInstanceInfo);
BENCHMARK(BM_HeatEncode_UserIdent);
BENCHMARK(BM_ProtoEncode_UserIdent);
BENCHMARK(BM_HeatDecode_UserIdent);
BENCHMARK(BM_ProtoDecode_UserIdent);
BENCHMARK(BM_HeatEncode_List100);
BENCHMARK(BM_ProtoEncode_List100);
BENCHMARK(BM_HeatDecode_List100);
BENCHMARK(BM_ProtoDecode_List100);
BENCHMARK(BM_HeatEncode_MapUnion);
BENCHMARK(BM_ProtoEncode_MapUnion);
BENCHMARK(BM_HeatDecode_MapUnion);
BENCHMARK(BM_ProtoDecode_MapUnion);
// A 100-row leaderboard answer against its protobuf equivalent: decode into a
// reused record, and the capacity-mode clone (every text at its full
// capacity) against CopyFrom. Goal: within 1.5x; allocations per iteration
// are reported as counters.
namespace {

// The number is also part of the benchmark names ending in Rows100, so the two should change
// together.
const int kLeaderboardRows = 100;

void fillHeat(Vexor::Stats::LeaderboardStatValues& values) {
    for (int i = 0; i < kLeaderboardRows; ++i) {
        Vexor::Stats::LeaderboardStatValuesRow* row = values.getRows().pull_back();
        row->setEntityName(("Player_" + std::to_string(i) + "_Nickname").c_str());
        row->setEntityId(static_cast<uint32_t>(100000 + i));
        row->setRank(i + 1);
        // The stat falls as the rank grows: rank 1 has 100000 and rank 100 has 99307.
        row->setRankedStat(std::to_string(100000 - i * 7).c_str());
        // Gives the row its three entries before they are assigned by index; row 5 then holds
        // "65", "66" and "67".
        row->getOtherStats().initVector(3);
        for (uint32_t stat = 0; stat < 3; ++stat)
            row->getOtherStats()[stat].set(std::to_string(i * 13 + static_cast<int>(stat)).c_str());
        row->setExtraValue(76561197960265728ULL + static_cast<uint64_t>(i));
    }
}

// Repeats the formulas of the Heat fill row by row, with the three other stats appended in place
// of being indexed.
void fillProto(vexorbench::LeaderboardRows& values) {
    for (int i = 0; i < kLeaderboardRows; ++i) {
        vexorbench::LeaderboardRow* row = values.add_rows();
        row->set_entity_name("Player_" + std::to_string(i) + "_Nickname");
        row->set_entity_id(static_cast<uint32_t>(100000 + i));
        row->set_rank(i + 1);
        row->set_ranked_stat(std::to_string(100000 - i * 7));
        for (int stat = 0; stat < 3; ++stat)
            row->add_other_stats(std::to_string(i * 13 + stat));
        row->set_extra_value(76561197960265728ULL + static_cast<uint64_t>(i));
    }
}

// Has its own loop instead of calling heatDecode, because it also reports allocations and stops if
// a decode fails.
void BM_HeatDecode_LeaderboardRows100(benchmark::State& state) {
    Vexor::Stats::LeaderboardStatValues source(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(source);
    std::vector<uint8_t> block(1 << 16);
    Vexor::RawBuffer out(block.data(), static_cast<uint32_t>(block.size()));
    Vexor::HeatEncoder encoder;
    encoder.encode(&out, &source);
    uint32_t size = out.datasize();
    Vexor::Stats::LeaderboardStatValues target(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    // Sampled after the source is encoded and the target constructed, so only what the decode
    // passes allocate is counted.
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        Vexor::RawBuffer in(block.data(), size);
        in.put(size);
        Vexor::HeatDecoder decoder(nullptr, false, 0);
        // The check is inside the timed loop, and a failed decode ends the program before any
        // figure is reported.
        if (!decoder.decode(&in, &target))
            abort();
        benchmark::DoNotOptimize(&target);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_ProtoDecode_LeaderboardRows100(benchmark::State& state) {
    vexorbench::LeaderboardRows source;
    fillProto(source);
    std::string bytes = source.SerializeAsString();
    vexorbench::LeaderboardRows target;
    // The target already exists at this point, so the count covers the parses alone, as on the
    // Heat side.
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        target.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(&target);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_TdfCapacityClone_LeaderboardRows100(benchmark::State& state) {
    Vexor::Stats::LeaderboardStatValues values(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(values);
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        // Passing false keeps every text at its full capacity, so the copy's size follows the
        // declared string sizes and not the short names and numbers stored in them.
        Vexor::Stats::LeaderboardStatValues* copy = values.clone(Vexor::MEM_GROUP_FRAMEWORK, false);
        benchmark::DoNotOptimize(copy);
        // Freed in the same group and within the pass, which keeps the number of live copies at
        // one.
        Vexor::destroyInGroup(Vexor::MEM_GROUP_FRAMEWORK, copy);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

void BM_ProtoCopy_LeaderboardRows100(benchmark::State& state) {
    vexorbench::LeaderboardRows values;
    fillProto(values);
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        // A new message per pass, so the object and its 100 rows are allocated each time, just as
        // the clone allocates its own.
        vexorbench::LeaderboardRows* copy = new vexorbench::LeaderboardRows;
        copy->CopyFrom(values);
        benchmark::DoNotOptimize(copy);
        delete copy;
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

}  // namespace

// Registered after the other groups and therefore run last in the default order, with each Heat
// benchmark directly before its protobuf counterpart.
BENCHMARK(BM_HeatDecode_LeaderboardRows100);
BENCHMARK(BM_ProtoDecode_LeaderboardRows100);
BENCHMARK(BM_TdfCapacityClone_LeaderboardRows100);
BENCHMARK(BM_ProtoCopy_LeaderboardRows100);
BENCHMARK_MAIN();
