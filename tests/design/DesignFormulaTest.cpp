// The formula checker and expander: layers of accepted formulas, messages and carets of refused ones.
#include "design/DesignFormula.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace M = FormulaMessages;

// Wraps one L in the given number of parenthesis pairs, so nested(2) is "((L))". The tables below
// use it on both sides of the nesting limit: 10 levels are accepted and 11 are refused.
std::string nested(int levels)
{
    return std::string(levels, '(') + "L" + std::string(levels, ')');
}

// Joins the layer symbols in order, so that a whole stack can be compared with one short string
// and a mismatch prints readably.
std::string layerText(const std::vector<FormulaLayer>& layers)
{
    std::string s;
    for (const FormulaLayer& l : layers)
        s += l.symbol;
    return s;
}

TEST(DesignFormula, AcceptedFormulasGiveTheirMergedLayers)
{
    struct Case
    {
        std::string formula;
        std::string symbols;
        std::vector<double> phase; // degrees, checked when given
    };
    // Neighbouring layers of the same symbol become one, and a factor of 1 is 90 degrees.
    // "(LH)(HL)^2" expands to LHHLHL, whose HH merges into a single 180. In " 1.1L .5H 2.H" the
    // two H add up to 2.5, giving 225. A zero factor still leaves a layer, of phase 0, and a
    // formula of blanks is accepted with no layers.
    const std::vector<Case> cases = {
        {"L2HM", "LHM", {90, 180, 90}},
        {"(L)^3", "L", {270}},
        {"LL L", "L", {270}},
        {"(LH)(HL)^2", "LHLHL", {90, 180, 90, 90, 90}},
        {"(LH) ^ 2", "LHLH", {90, 90, 90, 90}},
        {"L0H", "LH", {90, 0}},
        {" 1.1L .5H 2.H", "LH", {99, 225}},
        {"((L)^2 H)^2", "LHLH", {180, 90, 180, 90}},
        {nested(10), "L", {90}},
        {"(L)^1000", "L", {90000}},
        {"", "", {}},
        {"   ", "", {}},
        {"((   )^100)^10 L", "L", {90}},
        {"()^2000000000 L", "L", {90}},
    };
    for (const Case& c : cases) {
        const FormulaExpansion r = expandFormula(c.formula, 0);
        // Stops at the first refused formula, because the layer checks below mean nothing without
        // an accepted expansion.
        ASSERT_TRUE(r.accepted) << c.formula << ": " << r.message;
        EXPECT_EQ(layerText(r.layers), c.symbols) << c.formula;
        // The loop below indexes the layers by the expected phases, so the sizes must agree first.
        // A new row therefore needs one phase for each merged layer.
        ASSERT_EQ(r.layers.size(), c.phase.size()) << c.formula;
        for (std::size_t i = 0; i < c.phase.size(); ++i)
            EXPECT_NEAR(r.layers[i].thickness, c.phase[i], 1e-9) << c.formula << " layer " << i + 1;
    }
}

TEST(DesignFormula, RepeatedStacksAndUnits)
{
    // The expansion has 35 symbols, but the leading L merges with the L of the first pair. That
    // leaves 34 layers, the first with factor 2 and phase 180.
    const FormulaExpansion hr = expandFormula("L(LH)^17", 1); // physical unit: phase values
    ASSERT_TRUE(hr.accepted);
    ASSERT_EQ(hr.layers.size(), 34u);
    EXPECT_EQ(hr.layers[0].symbol, 'L');
    EXPECT_DOUBLE_EQ(hr.layers[0].factor, 2.0);
    EXPECT_DOUBLE_EQ(hr.layers[0].thickness, 180.0);
    // Starts after the merged layer 0. From there H falls on the odd indexes and L on the even
    // ones.
    for (std::size_t i = 1; i < 34; ++i) {
        EXPECT_EQ(hr.layers[i].symbol, i % 2 == 1 ? 'H' : 'L');
        EXPECT_DOUBLE_EQ(hr.layers[i].thickness, 90.0);
    }
    // With unit 2 a factor of 1 counts as a quarter of a wavelength, so three merged L give 3 *
    // 0.25 = 0.75.
    const FormulaExpansion fwot = expandFormula("(L)^3", 2);
    ASSERT_TRUE(fwot.accepted);
    EXPECT_DOUBLE_EQ(fwot.layers[0].thickness, 0.75);

    // Exactly 1000 layers still pass; "(LH)^500 L" in the refused table is one more.
    const FormulaExpansion full = expandFormula("(LH)^500", 0);
    ASSERT_TRUE(full.accepted);
    EXPECT_EQ(full.layers.size(), 1000u);
}

TEST(DesignFormula, RefusedFormulasGiveTheirMessageAndCaret)
{
    struct Case
    {
        std::string formula;
        std::string message;
        // Position counted from 1 with blanks included, or -1 when the message points at no single
        // character. In "(LH)^3L" the L after the exponent is character 7.
        int caret;
    };
    // The layer limit applies before merging: "(L)^1000 H" would merge into two layers, yet its
    // 1001 symbols are refused, while "(L)^1000" alone passes. The huge nested exponents must end
    // in a message too, although their product is far beyond 64 bits.
    const std::vector<Case> cases = {
        {std::string(256, 'L'), M::kTooLong, -1},
        {"(LH)^3L", M::kExponent, 7},
        {"(LH)^0", M::kExponent, 6},
        {"(LH)^2.5", M::kExponent, 8},
        {"(LH)^ ", M::kExponent, 6},
        {"(LH)^3000000000", M::kExponent, 15}, // beyond 32 bits
        {"^2", M::kHatPlacement, 1},
        {"(L) H^2", M::kHatPlacement, 6},
        {"(L^2)", M::kHatInPrimary, 3},
        {"2(LH)", M::kRealNumbers, 1},
        {"L2", M::kRealNumbers, 2},
        {"L 2 (H)", M::kSymbolFollower, 4},
        {"L2(H)", M::kSymbolFollower, 2},
        {"1.2.3L", M::kFactor, 5},
        {"lH", M::kFactor, 1}, // a pasted small letter is neither a number nor a symbol
        {"Hl", M::kRealNumbers, 2},
        {"(LH", M::kParenthesesCount, -1},
        {")L(", M::kProperOrder, -1},
        {nested(11), M::kNesting, -1},
        {"(L)^1001", M::countLimit('L'), -1},
        {"(LH)^500 L", M::kTooManyLayers, -1},
        {"(L)^1000 H", M::kTooManyLayers, -1},
        {"(L)^2000000000", M::countLimit('L'), -1},
        {"(LH)^2000000000", M::countLimit('L'), -1},
        {"((((LH)^2000000000)^2000000000)^2000000000)^2000000000", M::countLimit('L'), -1},
        {"((H)^999 (L)^2)^2", M::countLimit('H'), -1},
        {"(((L)^999)^999)", M::countLimit('L'), -1},
        // Groups of blanks add no layer but would grow the text without bound.
        {"( )^200000", M::kTooManyLayers, -1},
        {"(((( ))^99 )^99 )^99", M::kTooManyLayers, -1},
        {"( ( ( ))^18( ))^3217", M::kTooManyLayers, -1},
        {"((   )^1000)^1000 L", M::kTooManyLayers, -1},
    };
    for (const Case& c : cases) {
        const FormulaExpansion r = expandFormula(c.formula, 0);
        EXPECT_FALSE(r.accepted) << c.formula;
        EXPECT_EQ(r.message, c.message) << c.formula;
        EXPECT_EQ(r.caret, c.caret) << c.formula;
    }
}

TEST(DesignFormula, CountLimitsNameTheirCharacter)
{
    // Parentheses and hats are spelled out in words, while a film symbol is shown as a quoted
    // character.
    EXPECT_EQ(
        M::countLimit('('),
        "The Maximum number of Open Parentheses in the expression can not exceed 1000. Operation Canceled.");
    EXPECT_EQ(M::countLimit('^'),
              "The Maximum number of Hat signs in the expression can not exceed 1000. Operation Canceled.");
    EXPECT_EQ(
        M::countLimit('M'),
        "The Maximum number of 'M' Characters in the expression can not exceed 1000. Operation Canceled.");
    // The first character to pass its limit in the expanded text is the one named.
    EXPECT_EQ(expandFormula("(HL)^1001", 0).message, M::countLimit('H'));
    // The order inside the group decides: the 1001st L is reached before the 1001st H, the reverse
    // of the case above.
    EXPECT_EQ(expandFormula("(LH)^1001", 0).message, M::countLimit('L'));
    EXPECT_EQ(expandFormula("((L)^1 )^1001", 0).message, M::countLimit('L'));
}

TEST(DesignFormula, PresetsExpandToTheirLayerCounts)
{
    // Layer counts in the order of formulaPresets(). Adding, removing or moving a preset needs the
    // same change here.
    const std::vector<std::size_t> expected = {3, 34, 25, 44, 27, 42, 63};
    ASSERT_EQ(formulaPresets().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const FormulaExpansion r = expandFormula(formulaPresets()[i].formula, 0);
        ASSERT_TRUE(r.accepted) << formulaPresets()[i].caption << ": " << r.message;
        EXPECT_EQ(r.layers.size(), expected[i]) << formulaPresets()[i].caption;
    }
}

TEST(DesignFormula, InputFilterKeepsEveryFilmSymbolAndNamesThoseWithoutMaterial)
{
    // The x and the line break are dropped, while small letters that stand for film symbols stay
    // as typed.
    EXPECT_EQ(filterFormulaText("l(LH)^17 M x\nhA", formulaAllowedCharacters()), "l(LH)^17 M hA");
    const std::array<char, 6> shown{'L', ' ', ' ', 'H', ' ', ' '};
    // Small letters count as their capitals and each letter is named once, in order of first
    // appearance. L and H are in the shown list, which leaves M and A.
    EXPECT_EQ(formulaLettersWithoutSymbol("l(LH)^17 M hA", shown), "MA");
    EXPECT_EQ(formulaLettersWithoutSymbol("(HL)^6 c2m", {}), "HLCM");
    EXPECT_EQ(formulaLettersWithoutSymbol("2L (H)^3", shown), "");
    EXPECT_EQ(formulaLettersWithoutMaterialMessage("HL"),
              "The letters H, L of the formula have no material. Choose each letter in a symbol list and its "
              "material beside it. Operation Canceled.");
}

} // namespace
