// What a game network adapter's listeners hear, one line per report:
// "created 900 0", "connectedToPeer 8", "disconnectedFromHost 900 true" and
// so on ("null" for a null mesh).
#pragma once

#include "VexorSDK/vexornetworkadapter/gamenetworkadapter.h"

#include <string>
#include <vector>

namespace VexorTest {

// Turns each callback into one line of text through say() and appends it to lines in the order of
// the calls, so a test can compare the whole sequence or ask heard() for a single report. The
// error code is written only for a created network; the other callbacks drop it.
class LinkReportLog : public Vexor::VexorNetworkAdapter::GameNetworkListener {
public:
    void gameNetworkCreated(const Vexor::Mesh* mesh, GameNetworkError error) override {
        say("created " + id(mesh) + " " + std::to_string(error));
    }
    void gameNetworkDestroyed(const Vexor::Mesh* mesh, GameNetworkError) override { say("destroyed " + id(mesh)); }
    void connectedToHost(const Vexor::Mesh* mesh, GameNetworkError) override { say("connectedToHost " + id(mesh)); }
    void disconnectedFromHost(const Vexor::Mesh* mesh, bool act, GameNetworkError) override {
        say("disconnectedFromHost " + id(mesh) + (act ? " true" : " false"));
    }
    // The endpoint is dereferenced without a null test, so it must not be null; only meshes have a
    // "null" form.
    void connectedToPeer(const Vexor::MeshEndpoint* endpoint, GameNetworkError) override {
        say("connectedToPeer " + std::to_string(endpoint->getId()));
    }
    void disconnectedFromPeer(const Vexor::MeshEndpoint* endpoint, bool act, GameNetworkError) override {
        say("disconnectedFromPeer " + std::to_string(endpoint->getId()) + (act ? " true" : " false"));
    }
    // Whole lines are compared: "connectedToPeer 8" is not met by "connectedToPeer 80".
    bool heard(const std::string& line) const {
        for (const std::string& each : lines) {
            if (each == line)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;

private:
    static std::string id(const Vexor::Mesh* mesh) { return mesh ? std::to_string(mesh->getId()) : "null"; }
    void say(const std::string& line) { lines.push_back(line); }
};

}  // namespace VexorTest
