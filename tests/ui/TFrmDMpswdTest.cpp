/*
 * Runs typed name and password pairs through accessFor against one fixed set of four accounts and
 * compares both returned access flags with the expected ones.
 */
#include "ui/TFrmDMpswd.h"

#include <gtest/gtest.h>

namespace {

TEST(HardwareAccess, TypedPairGrantsTheAccountsAccess)
{
    const AccountPairs accounts = {{{"ADMIN", "admin"}, {"BOSS", "secret"}, {"ANN", "a1"}, {"", ""}}};
    const struct
    {
        const char *name, *password;
        bool user, admin;
    } cases[] = {
        {"ADMIN", "admin", true, false}, // the factory pair is an account, not the ADMIN one
        {"BOSS", "secret", true, true},   {"ANN", "a1", true, false}, {"ANN", "A1", false, false},
        {"boss", "secret", false, false}, {"", "", false, false}, // an empty account stays closed
    };
    // ANN/A1 and boss/secret differ from stored pairs only in letter case, so neither flag may be
    // granted.
    for (const auto& c : cases) {
        const HardwareAccess access = accessFor(accounts, c.name, c.password);
        EXPECT_EQ(access.DMUserAccess, c.user) << c.name << "/" << c.password;
        EXPECT_EQ(access.DMAdminAccess, c.admin) << c.name << "/" << c.password;
    }
}

} // namespace
