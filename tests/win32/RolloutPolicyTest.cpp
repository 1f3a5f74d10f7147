// The machine's rollout facts from the registry: the id the packages write (either view,
// the 32-bit one first), else the user's, made once at first need and kept; channels, ring
// and pins from the first view that holds them.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "MachinePolicy.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/RegistryPolicyStore.h"

namespace zu::win {
namespace {

using test::MachinePolicy;

// The user's InstallId value under HKEY_CURRENT_USER, deleted before and after each test.
class UserInstallId {
public:
    UserInstallId() { clear(); }
    ~UserInstallId() { clear(); }
    static std::wstring read() {
        wchar_t text[128] = {};
        // The size is in bytes and leaves one wchar_t spare, so the text stays terminated.
        DWORD size = sizeof text - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, kPolicyKeyPath, L"InstallId", RRF_RT_REG_SZ, nullptr, text, &size) !=
            ERROR_SUCCESS)
            return L"";
        return text;
    }
    static void clear() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPolicyKeyPath, L"InstallId"); }
};

// Members are built in declaration order, so both policy locations are cleared before the store is
// made.
struct RolloutPolicyTest : ::testing::Test {
    MachinePolicy policy;
    UserInstallId user;
    RegistryPolicyStore store;
};

TEST_F(RolloutPolicyTest, TheMachineIdComesFromEitherViewElseTheUsersIsMadeOnceAndKept) {
    const std::wstring id32 = L"{11111111-2222-3333-4444-555555555555}";
    const std::wstring id64 = L"{66666666-7777-8888-9999-AAAAAAAAAAAA}";
    // With the 64-bit view alone its id is used; once the 32-bit view also has one, that id wins.
    policy.setText(KEY_WOW64_64KEY, L"InstallId", id64);
    EXPECT_EQ(store.installId(), narrow(id64));
    policy.setText(KEY_WOW64_32KEY, L"InstallId", id32);
    EXPECT_EQ(store.installId(), narrow(id32));
    EXPECT_EQ(UserInstallId::read(), L"") << "a machine with an id makes none for the user";

    // With no machine id in either view, the store makes one and writes it for the user.
    MachinePolicy::clear();
    const auto made = store.installId();
    ASSERT_TRUE(made);
    // An upper-case GUID in braces, such as {11111111-2222-3333-4444-555555555555}.
    EXPECT_TRUE(std::regex_match(*made, std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})"))) << *made;
    EXPECT_EQ(narrow(UserInstallId::read()), *made);
    EXPECT_EQ(store.installId(), made) << "made once, then kept";
    // A new store reads the same id, so the id lives in the registry and not only in the first
    // store.
    EXPECT_EQ(RegistryPolicyStore().installId(), made) << "and kept for every later control";

    // An id the packages write later takes over; an empty one does not count.
    policy.setText(KEY_WOW64_32KEY, L"InstallId", L"");
    EXPECT_EQ(store.installId(), made);
    policy.setText(KEY_WOW64_64KEY, L"InstallId", id64);
    EXPECT_EQ(store.installId(), narrow(id64));
}

TEST_F(RolloutPolicyTest, ChannelsRingAndPinsComeFromTheFirstViewThatHoldsThem) {
    const RolloutPolicy none = store.rolloutPolicy("Dic");
    EXPECT_TRUE(none.channels.empty());
    EXPECT_EQ(none.ring, "");
    EXPECT_EQ(none.pin, "");

    // Spaces around entries are trimmed and empty entries dropped: {"beta", " canary ", ""} reads
    // as {"beta", "canary"}.
    policy.setList(KEY_WOW64_64KEY, L"Channels", {L"beta", L" canary ", L""});
    policy.setText(KEY_WOW64_64KEY, L"UpdateRing", L"late");
    policy.setPin(KEY_WOW64_64KEY, L"Dic", L"3.");
    policy.setPin(KEY_WOW64_64KEY, L"Dicion\u00e1rio", L"7.");
    RolloutPolicy read = store.rolloutPolicy("Dic");
    EXPECT_EQ(read.channels, (std::vector<std::string>{"beta", "canary"}));
    EXPECT_EQ(read.ring, "late");
    EXPECT_EQ(read.pin, "3.");
    EXPECT_EQ(store.rolloutPolicy("dic").pin, "3.") << "value names are found as the registry finds them";
    // A product name outside ASCII is found once it is narrowed to the string the store receives.
    EXPECT_EQ(store.rolloutPolicy(narrow(std::wstring(L"Dicion\u00e1rio"))).pin, "7.");
    EXPECT_EQ(store.rolloutPolicy("Atlas").pin, "");

    // The 32-bit view replaces the 64-bit values rather than merging with them: channels become
    // only "preview".
    policy.setList(KEY_WOW64_32KEY, L"Channels", {L"preview"});
    policy.setText(KEY_WOW64_32KEY, L"UpdateRing", L"early");
    policy.setPin(KEY_WOW64_32KEY, L"Dic", L"4.");
    read = store.rolloutPolicy("Dic");
    EXPECT_EQ(read.channels, (std::vector<std::string>{"preview"}));
    EXPECT_EQ(read.ring, "early");
    EXPECT_EQ(read.pin, "4.");
}

}  // namespace
}  // namespace zu::win
