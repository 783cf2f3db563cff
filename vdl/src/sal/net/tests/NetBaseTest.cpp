/*
 * Checks the helpers beneath the sockets: lookups from error codes to text, the counted start and
 * end of the address table, and the list that joins its addresses. The table is process-wide state
 * (nextAddr with ip_names and if_names), so the two tests that touch it share it, and both leave
 * it empty for whatever runs next. The counting test needs a start count of zero when it begins.
 */
#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sal/net/CNetReachability.h"
#include "sal/net/CNetiPhoneBase.h"
#include "sal/net/NetInterfaces.h"

namespace {

using vdl::sal::CNetiPhoneBase;

TEST(NetBase, DiagnosticTexts) {
    // The rows are filled before the first comparison, so a text must outlive later lookups by the
    // same function: the EADDRINUSE text is compared after GetErrorMsg has also run for EAGAIN and
    // 12345.
    struct TRow {
        const char* mText;
        const char* mExpected;
    } rows[] = {
        {CNetiPhoneBase::GetErrorMsg(EADDRINUSE), "The address is already in use."},
        {CNetiPhoneBase::GetErrorMsg(EAGAIN), "Resource temporarily unavailable"},
        {CNetiPhoneBase::GetErrorMsg(12345), "Unknown Socket Error"},
        {CNetiPhoneBase::GetProtocolStr(6), "tcp"},
        {CNetiPhoneBase::GetProtocolStr(4), "*** Unknown Protocol ***"},
        {CNetiPhoneBase::GetSocketTypeStr(1), "*** Unknown Socket Type ***"},
        {CNetiPhoneBase::GetCFStreamErrorStr(CNetiPhoneBase::kStreamErrorDomainNetServices, -72005),
         "CFStreamErrorDomainNetServices: \"The register, resolve, or browse on the object has been cancelled.\""},
        {CNetiPhoneBase::GetCFStreamErrorStr(CNetiPhoneBase::kStreamErrorDomainNetServices, -71999),
         "CFStreamErrorDomainNetServices: Unknown Error"},
        {CNetiPhoneBase::GetCFStreamErrorStr(CNetiPhoneBase::kStreamErrorDomainPOSIX, -72005), "Unknown Error"},
        {CNetiPhoneBase::GetCFStreamErrorStr_MacOSStatus(3), "Mac OS Status Error: Unknown Error"},
        {vdl::sal::CNetReachability::GetStatusStr(3), "eNetStatus_ReachableViaWiFi"},
        {vdl::sal::CNetReachability::GetStatusStr(4), "**** Unknown ****"},
    };
    for (const TRow& row : rows) EXPECT_STREQ(row.mText, row.mExpected);
    // The code is set by hand right before the lookup, because a library call in between could
    // replace it.
    errno = ECONNREFUSED;
    EXPECT_STREQ(CNetiPhoneBase::GetLastErrorStr(), CNetiPhoneBase::GetErrorMsg(ECONNREFUSED));
    h_errno = 99;
    EXPECT_STREQ(CNetiPhoneBase::GetLast_h_ErrorStr(), "Unknown Socket Error");
    h_errno = HOST_NOT_FOUND;
    EXPECT_STREQ(CNetiPhoneBase::GetLast_h_ErrorStr(), "No such host is known.");
}

TEST(NetBase, CountedStartKeepsTheTableUntilTheLastEnd) {
    ASSERT_EQ(CNetiPhoneBase::GetInitCount(), 0);
    ASSERT_TRUE(CNetiPhoneBase::Init());
    ASSERT_TRUE(CNetiPhoneBase::Init());
    // How many addresses the table gets depends on the machine, so the count after the first fill
    // is the reference for the later checks.
    const int filled = vdl::sal::nextAddr;
    CNetiPhoneBase::End();
    EXPECT_EQ(vdl::sal::nextAddr, filled) << "one end of two keeps the table";
    CNetiPhoneBase::End();
    EXPECT_EQ(vdl::sal::nextAddr, 0) << "the last end frees it";
    EXPECT_EQ(vdl::sal::ip_names[0], nullptr);
    CNetiPhoneBase::End();
    EXPECT_EQ(CNetiPhoneBase::GetInitCount(), 0) << "an end without a start is ignored";
    ASSERT_TRUE(CNetiPhoneBase::Init());
    EXPECT_EQ(vdl::sal::nextAddr, filled) << "a later start fills it again from the first entry";
    CNetiPhoneBase::End();
}

TEST(NetBase, AddressListJoinsTheTableAndLeavesOutWhatDoesNotFit) {
    vdl::sal::FreeAddresses();
    char list[64];
    ASSERT_TRUE(vdl::salNetGetMyAddressNameList(list, sizeof list));
    EXPECT_STREQ(list, "") << "an empty table gives the empty text";
    vdl::sal::ip_names[0] = strdup("127.0.0.1");
    vdl::sal::ip_names[1] = strdup("192.168.1.12");
    vdl::sal::if_names[0] = strdup("lo");
    vdl::sal::if_names[1] = strdup("en0");
    vdl::sal::nextAddr = 2;
    ASSERT_TRUE(vdl::salNetGetMyAddressNameList(list, sizeof list));
    EXPECT_STREQ(list, "127.0.0.1;192.168.1.12");
    // The first address takes 9 characters; a separator and the 12 of the second would make 22, or
    // 23 with the terminator, which is over 16. The call still answers true.
    char small[16];
    ASSERT_TRUE(vdl::salNetGetMyAddressNameList(small, sizeof small));
    EXPECT_STREQ(small, "127.0.0.1") << "the second address and its separator do not fit";
    vdl::sal::FreeAddresses();
}

}  // namespace
