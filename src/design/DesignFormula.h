#pragma once

#include <array>
#include <string>
#include <vector>

// A design formula: film symbols (A, B, C, H, L, M) with optional quarter-wave factors in front
// ("1.1H"), and parenthesised groups repeated by an exponent ("(LH)^17"). The checker expands it
// into layers or refuses it with the message to show and the caret position for the memo.

inline constexpr int kFormulaMaxLength = 255;
inline constexpr int kFormulaMaxLayers = 1000;
inline constexpr int kFormulaPairs = 6;
// The film symbols in the order the symbol lists offer them.
inline constexpr std::array<char, 6> kFormulaSymbolListItems{'L', 'H', 'M', 'A', 'B', 'C'};

bool isFilmSymbol(char c);

// One layer of an expanded formula; adjacent equal symbols are merged.
struct FormulaLayer
{
    char symbol = ' ';
    double factor = 0.0;    // summed quarter-wave factor
    double thickness = 0.0; // factor x 90 (phase, degrees) or x 0.25 (full-wave optical thickness)
};

struct FormulaExpansion
{
    bool accepted = false;
    std::vector<FormulaLayer> layers; // when accepted
    std::string message;              // when refused
    int caret = -1;                   // caret position for the refusal, -1 for none
};

// Checks and expands a formula. thicknessUnit: 0 phase, 1 physical (both give phase values),
// 2 full-wave optical thickness. Work and memory stay bounded whatever the exponents.
FormulaExpansion expandFormula(const std::string& text, int thicknessUnit);

// The refusal texts.
namespace FormulaMessages {
inline const std::string kTooLong =
    "The Maximum number of Characters in the formula is limitted to 255. Operation Canceled.";
inline const std::string kParenthesesCount =
    "The number of Open and Closed Parentheses in the expression should be the same. Operation Canceled.";
inline const std::string kNesting =
    "The Maximum number of Nested Parentheses in the expression can not exceed 10. Operation Canceled.";
inline const std::string kProperOrder = "The Open and Closed Parentheses in the expression should be put in "
                                        "proper order. Operation Canceled.";
inline const std::string kHatInPrimary =
    "The Hat sign can not be placed within the Primary Parentheses. Operation Canceled.";
inline const std::string kHatPlacement =
    "The Hat sign can be used only in conjunction with Closed Parentheses. No other character except the "
    "Blank "
    "Space can be placed between the Hat sign and the Closed Parenthesis. Operation Canceled.";
inline const std::string kExponent =
    "The Exponent in the formula must be a positive integer. Operation Canceled.";
inline const std::string kFactor =
    "A Multiplication Factor in front of the Film Symbol must be a number greater "
    "than or equal to zero. Operation Canceled.";
inline const std::string kSymbolFollower =
    "Within the formula, no character except a blank space (spaces) can be placed between the Film Symbol "
    "and "
    "the Open/Closed Parenthesis or the end of the formula. Operation Canceled.";
inline const std::string kRealNumbers =
    "Within the formula, the only valid Real Numbers are the ones that are "
    "followed by the Film Symbol. Operation Canceled.";
inline const std::string kTooManyLayers =
    "The number of layers calculated from the formula exceeds the maximum "
    "number of layers. Operation Canceled.";
// The count limit of one of the characters ( ) ^ A B C H L M.
std::string countLimit(char c);
} // namespace FormulaMessages

// A sample design of the formula dialog: its caption, the letter of each symbol list (' ' none)
// and its formula.
struct FormulaPreset
{
    const char* caption;
    std::array<char, 6> symbols;
    const char* formula;
};
const std::array<FormulaPreset, 7>& formulaPresets();

// The characters the formula memo accepts: blank, digits, ".", "(", ")", "^" and the six film
// symbols, capital and small, whether or not a symbol list shows them yet (a letter typed before
// its material is chosen is kept, and formulaLettersWithoutSymbol names it).
std::string formulaAllowedCharacters();
// The film symbols of the text (capital or small) that no symbol list shows, as capitals, each once
// in the order they first occur.
std::string formulaLettersWithoutSymbol(const std::string& text, const std::array<char, 6>& shownSymbols);
// "H, L": the letters for a message.
std::string formulaLetterList(const std::string& letters);
// The refusal of OK while letters have no material.
std::string formulaLettersWithoutMaterialMessage(const std::string& letters);
// The text with every character outside `allowed` removed.
std::string filterFormulaText(const std::string& text, const std::string& allowed);
