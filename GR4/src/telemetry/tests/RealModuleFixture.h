// A front end over the news module itself, reset before and after each
// test as at process start.
#pragma once

#include "QXMTX_Main.h"
#include "frontend/tests/FrontEndFixture.h"

namespace gr4test {

class RealModuleFixture : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        qxmtx::host::Reset();
    }
    void TearDown() override {
        FrontEndFixture::TearDown();
        qxmtx::host::Reset();
    }
};

}  // namespace gr4test
