/*
 * Checks which companion access keys are accepted, by looking for a telling part of the message
 * that refuses the others.
 */
#include "link/LinkSettings.h"

#include <gtest/gtest.h>

TEST(LinkSettings, AKeyOfThePlantsOwnFollowsTheRuleAndIsNotTheShippedOne)
{
    struct Case
    {
        std::string key;
        const char* problem; // a part of the message; null when the key is taken
    };
    // Lengths 12 and 64 are taken while 11 and 65 are refused, which fixes both ends of the range.
    // The last key has a fitting length and fitting characters, so a check of its own must refuse
    // it.
    const Case cases[] = {
        {"plant-key.2026_A", nullptr},
        {"abcdefghijkl", nullptr},
        {std::string(64, 'k'), nullptr},
        {"abcdefghijk", "It has 11."},
        {std::string(65, 'k'), "It has 65."},
        {"", "It has 0."},
        {"plant key 2026", "\" \" is not one of them."},
        {"plant-key-\xC3\xA4-2026", "is not one of them."},
        {"plant/key/2026", "\"/\" is not one of them."},
        {"sv-remote-7f3c9a1e52d84b60", "ships with"},
    };
    for (const Case& c : cases) {
        const std::string problem = companionAccessKeyProblem(c.key);
        if (c.problem == nullptr)
            EXPECT_EQ(problem, "") << c.key;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.key << ": " << problem;
    }
    EXPECT_TRUE(isShippedCompanionAccessKey("sv-remote-7f3c9a1e52d84b60"));
}
