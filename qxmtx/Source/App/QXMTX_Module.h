// Pluggable request modules: a module builds the request of its own states
// and judges their answers. Module ids are the module's index ORed with
// 0x10000 while it is registered, 0 otherwise.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

class MTX_Module {
public:
    int32_t moduleId = 0;

    virtual ~MTX_Module() = default;
    // The request description of a module state: "requestType", "apiCall",
    // "apiVersion", "server", "params", "postdict", "requestHeaders",
    // "initParams" (each optional).
    virtual nlohmann::json BuildRequest(int32_t moduleState, const nlohmann::json& params) = 0;
    // The answer: the parsed JSON, or {"data": text, "dataSize": length} when
    // the answer is not JSON.
    virtual void HandleAnswer(int32_t requestId, int32_t moduleState, const nlohmann::json& data) = 0;
};

// Queues a module's request; the request id.
int32_t MTX_AddModuleState(int32_t moduleId, int32_t moduleState, const nlohmann::json& params);
// The dictionary as JSON text (UTF-8); "" when it cannot be written.
std::string MTX_DictionaryToPostData(const nlohmann::json& dictionary);
