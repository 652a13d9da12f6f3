#include "design/DesignFormula.h"

#include "common/NumberFormat.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// The characters whose number a formula may hold at most kFormulaMaxLayers times, in the order
// their limits are named.
constexpr std::array<char, 9> kCountedCharacters{'(', ')', '^', 'A', 'B', 'C', 'H', 'L', 'M'};
constexpr int kMaxNesting = 10;
// Longest text a pass may produce: 1000 layers of 32 characters each. The length is known before
// the text is built, so groups of blanks repeated or nested cannot make the work grow without bound.
constexpr std::int64_t kMaxExpandedLength = std::int64_t{kFormulaMaxLayers} * 32;

bool isBlank(char c)
{
    return c == ' ';
}
bool isParenthesis(char c)
{
    return c == '(' || c == ')';
}
int countedIndex(char c)
{
    const auto it = std::find(kCountedCharacters.begin(), kCountedCharacters.end(), c);
    return it == kCountedCharacters.end() ? -1 : static_cast<int>(it - kCountedCharacters.begin());
}

struct Refusal
{
    std::string message;
    int caret = -1;
};

struct ParenthesisPair
{
    int open = 0;
    int close = 0;
};

struct Hat
{
    int pos = 0;
    int exponentEnd = 0; // last character of the exponent
    std::int64_t exponent = 0;
};

struct Group
{
    int open = 0;
    int close = 0;
    int end = 0; // ")" or the last character of the exponent
    std::int64_t repeat = 1;
};

// A real number not below zero: optional leading blanks, digits with at most one point.
std::optional<double> readFactor(const std::string& text)
{
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::nullopt;
    const std::string number = text.substr(start);
    int digits = 0;
    int points = 0;
    for (char c : number) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    double value = 0.0;
    // "5." and ".5" are numbers too; the strict reader wants a digit on both sides of the point.
    std::string normalized = number;
    if (normalized.front() == '.')
        normalized.insert(normalized.begin(), '0');
    if (normalized.back() == '.')
        normalized.push_back('0');
    if (!parseNumber(normalized, value) || value < 0.0)
        return std::nullopt;
    return value;
}

// A positive integer that fits 32 bits, digits only.
std::optional<std::int64_t> readExponent(const std::string& text)
{
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return value;
}

// The first character whose count exceeds the limit when reading text, or nullopt.
std::optional<char> firstCountOverflow(const std::string& text)
{
    std::array<int, 9> counts{};
    for (char c : text) {
        const int i = countedIndex(c);
        if (i >= 0 && ++counts[i] > kFormulaMaxLayers)
            return c;
    }
    return std::nullopt;
}

// One pass over the text: the checks, then the expansion of the primary groups. Returns the
// refusal, or sets `expanded` (false when the text had no primary group and is final).
std::optional<Refusal> runPass(std::string& t, bool& expanded)
{
    const int n = static_cast<int>(t.size());
    expanded = false;

    if (const auto c = firstCountOverflow(t))
        return Refusal{FormulaMessages::countLimit(*c)};

    // Parentheses paired level by level: on each level an "(" directly followed by a ")" among the
    // parentheses not yet paired forms a pair. Level 1 gives the primary pairs.
    std::vector<int> unpaired;
    for (int i = 0; i < n; ++i)
        if (isParenthesis(t[i]))
            unpaired.push_back(i);
    const auto opens = std::count(t.begin(), t.end(), '(');
    if (opens * 2 != static_cast<long>(unpaired.size()))
        return Refusal{FormulaMessages::kParenthesesCount};
    std::vector<ParenthesisPair> primary;
    std::vector<int> closings; // ")" of every pair
    for (int level = 1; !unpaired.empty(); ++level) {
        if (level > kMaxNesting)
            return Refusal{FormulaMessages::kNesting};
        std::vector<int> rest;
        bool found = false;
        for (std::size_t i = 0; i < unpaired.size(); ++i) {
            if (i + 1 < unpaired.size() && t[unpaired[i]] == '(' && t[unpaired[i + 1]] == ')') {
                if (level == 1)
                    primary.push_back({unpaired[i], unpaired[i + 1]});
                closings.push_back(unpaired[i + 1]);
                found = true;
                ++i;
            } else {
                rest.push_back(unpaired[i]);
            }
        }
        // A ")" before its "(" can never be paired.
        if (!found)
            return Refusal{FormulaMessages::kProperOrder};
        unpaired = std::move(rest);
    }

    // Hats.
    std::vector<Hat> hats;
    for (int i = 0; i < n; ++i)
        if (t[i] == '^')
            hats.push_back({i});
    for (const Hat& h : hats)
        for (const ParenthesisPair& p : primary)
            if (h.pos > p.open && h.pos < p.close)
                return Refusal{FormulaMessages::kHatInPrimary, h.pos + 1};
    if (!hats.empty() && primary.empty())
        return Refusal{FormulaMessages::kHatPlacement, hats.front().pos + 1};
    for (const Hat& h : hats) {
        int j = h.pos - 1;
        while (j >= 0 && isBlank(t[j]))
            --j;
        if (j < 0 || t[j] != ')')
            return Refusal{FormulaMessages::kHatPlacement, h.pos + 1};
    }

    // Exponents: after the blanks that follow the hat, up to the next blank, parenthesis or end.
    for (Hat& h : hats) {
        int j = h.pos + 1;
        while (j < n && isBlank(t[j]))
            ++j;
        const int start = j;
        while (j < n && !isBlank(t[j]) && !isParenthesis(t[j]))
            ++j;
        const auto value = readExponent(t.substr(start, j - start));
        if (!value)
            return Refusal{FormulaMessages::kExponent, j};
        h.exponentEnd = j - 1;
        h.exponent = *value;
    }
    std::vector<int> hatSpanEnd(n, -1); // at a hat: the last character of its exponent
    for (const Hat& h : hats)
        hatSpanEnd[h.pos] = h.exponentEnd;

    // Repetition of each primary pair: the first exponent that ends after its ")", unless the ")"
    // of another pair lies between.
    std::vector<Group> groups;
    for (const ParenthesisPair& p : primary) {
        Group g{p.open, p.close, p.close, 1};
        const auto hat =
            std::find_if(hats.begin(), hats.end(), [&](const Hat& h) { return h.exponentEnd > p.close; });
        if (hat != hats.end()) {
            const bool blocked = std::any_of(closings.begin(), closings.end(), [&](int c) {
                return c != p.close && c > p.close && c < hat->exponentEnd;
            });
            if (!blocked) {
                g.repeat = hat->exponent;
                g.end = hat->exponentEnd;
            }
        }
        groups.push_back(g);
    }

    // Multiplication factors in front of the symbols.
    std::string collected;
    for (int i = 0; i < n; ++i) {
        const char c = t[i];
        if (hatSpanEnd[i] >= 0) {
            i = hatSpanEnd[i];
        } else if (isParenthesis(c)) {
            collected.clear();
        } else if (isFilmSymbol(c)) {
            const auto last = collected.find_last_not_of(' ');
            const std::string factor =
                last == std::string::npos ? std::string() : collected.substr(0, last + 1);
            if (!factor.empty() && !readFactor(factor))
                return Refusal{FormulaMessages::kFactor, i};
            collected.clear();
        } else {
            collected.push_back(c);
        }
    }

    // Symbols and numbers: only blanks between a symbol and a parenthesis; a number is followed
    // by its symbol.
    for (int i = 0; i < n; ++i) {
        const char c = t[i];
        if (hatSpanEnd[i] >= 0) {
            i = hatSpanEnd[i];
            continue;
        }
        if (isParenthesis(c))
            continue;
        if (isFilmSymbol(c)) {
            int j = i + 1;
            bool text = false;
            for (; j < n && !isFilmSymbol(t[j]) && !isParenthesis(t[j]); ++j)
                text = text || !isBlank(t[j]);
            if (text && j < n && isParenthesis(t[j]))
                return Refusal{FormulaMessages::kSymbolFollower, j};
            continue;
        }
        int j = i;
        bool text = false;
        for (; j < n && !isFilmSymbol(t[j]) && !isParenthesis(t[j]) && t[j] != '^'; ++j)
            text = text || !isBlank(t[j]);
        if (text && (j == n || !isFilmSymbol(t[j])))
            return Refusal{FormulaMessages::kRealNumbers, i + 1};
        // Every later start in this run ends at the same j with less text: none can refuse.
        i = j - 1;
    }

    if (groups.empty())
        return std::nullopt;

    // The counts and the length of the expanded text, in order, without building it.
    std::array<std::int64_t, 9> counts{};
    std::int64_t length = 0;
    auto countSpan = [&](int from, int to) -> std::optional<char> { // [from, to)
        for (int i = from; i < to; ++i) {
            const int k = countedIndex(t[i]);
            if (k >= 0 && ++counts[k] > kFormulaMaxLayers)
                return t[i];
        }
        return std::nullopt;
    };
    int at = 0;
    for (const Group& g : groups) {
        if (const auto c = countSpan(at, g.open))
            return Refusal{FormulaMessages::countLimit(*c)};
        // The copies that pass every limit are counted at once; the copy after them, if the group
        // has one, is read character by character to name the first character over its limit.
        std::array<std::int64_t, 9> perCopy{};
        for (int i = g.open + 1; i < g.close; ++i)
            if (const int k = countedIndex(t[i]); k >= 0)
                ++perCopy[k];
        std::int64_t passing = g.repeat;
        for (std::size_t k = 0; k < counts.size(); ++k)
            if (perCopy[k] > 0)
                passing = std::min(passing, (kFormulaMaxLayers - counts[k]) / perCopy[k]);
        for (std::size_t k = 0; k < counts.size(); ++k)
            counts[k] += passing * perCopy[k];
        if (passing < g.repeat)
            if (const auto c = countSpan(g.open + 1, g.close))
                return Refusal{FormulaMessages::countLimit(*c)};
        length += g.open - at + (g.close - g.open - 1) * g.repeat;
        if (length > kMaxExpandedLength)
            return Refusal{FormulaMessages::kTooManyLayers};
        at = g.end + 1;
    }
    if (const auto c = countSpan(at, n))
        return Refusal{FormulaMessages::countLimit(*c)};
    length += n - at;

    if (length > kMaxExpandedLength)
        return Refusal{FormulaMessages::kTooManyLayers};

    // Expansion: each group becomes its inner text written repeat times.
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    at = 0;
    for (const Group& g : groups) {
        out.append(t, at, g.open - at);
        for (std::int64_t r = 0; g.close > g.open + 1 && r < g.repeat; ++r)
            out.append(t, g.open + 1, g.close - g.open - 1);
        at = g.end + 1;
    }
    out.append(t, at, std::string::npos);
    t = std::move(out);
    expanded = true;
    return std::nullopt;
}

} // namespace

bool isFilmSymbol(char c)
{
    return c == 'A' || c == 'B' || c == 'C' || c == 'H' || c == 'L' || c == 'M';
}

std::string FormulaMessages::countLimit(char c)
{
    switch (c) {
    case '(':
        return "The Maximum number of Open Parentheses in the expression can not exceed 1000. Operation "
               "Canceled.";
    case ')':
        return "The Maximum number of Closed Parentheses in the expression can not exceed 1000. Operation "
               "Canceled.";
    case '^':
        return "The Maximum number of Hat signs in the expression can not exceed 1000. Operation Canceled.";
    default:
        std::string message =
            "The Maximum number of '?' Characters in the expression can not exceed 1000. Operation Canceled.";
        message[message.find('?')] = c;
        return message;
    }
}

FormulaExpansion expandFormula(const std::string& text, int thicknessUnit)
{
    FormulaExpansion result;
    auto refuse = [&](const Refusal& r) {
        result.message = r.message;
        result.caret = r.caret;
        return result;
    };
    if (static_cast<int>(text.size()) > kFormulaMaxLength)
        return refuse({FormulaMessages::kTooLong});

    std::string t = text;
    for (bool expanded = true; expanded;)
        if (const auto refusal = runPass(t, expanded))
            return refuse(*refusal);

    // Layers: each takes the characters up to and including the next film symbol.
    std::vector<FormulaLayer> layers;
    std::string factorText;
    for (char c : t) {
        if (isBlank(c))
            continue;
        if (!isFilmSymbol(c)) {
            factorText.push_back(c);
            continue;
        }
        if (static_cast<int>(layers.size()) == kFormulaMaxLayers)
            return refuse({FormulaMessages::kTooManyLayers});
        const double factor = factorText.empty() ? 1.0 : readFactor(factorText).value_or(0.0);
        layers.push_back({c, factor, 0.0});
        factorText.clear();
    }

    // Adjacent layers of the same symbol become one.
    const double scale = thicknessUnit == 2 ? 0.25 : 90.0;
    for (const FormulaLayer& layer : layers) {
        if (!result.layers.empty() && result.layers.back().symbol == layer.symbol)
            result.layers.back().factor += layer.factor;
        else
            result.layers.push_back(layer);
    }
    for (FormulaLayer& layer : result.layers)
        layer.thickness = layer.factor * scale;
    result.accepted = true;
    return result;
}

const std::array<FormulaPreset, 7>& formulaPresets()
{
    static const std::array<FormulaPreset, 7> presets{{
        {"Three-layer AR coating on low index substrate", {'L', 'H', ' ', 'M', ' ', ' '}, "L2HM"},
        {"High Reflector (e.g., SiO2 & HfO2 or Ta2O5)", {'L', ' ', ' ', 'H', ' ', ' '}, "L(LH)^17"},
        {"Broadband Reflector for visible (e.g., SiO2 & TiO2)",
         {'L', ' ', ' ', 'H', ' ', ' '},
         "(HL)^5 1.1H 1.2L 1.3H (1.4L1.4H)^6"},
        {"Hot Mirror @ 0 deg & 415nm (e.g., SiO2 & TiO2)",
         {'L', ' ', ' ', 'H', ' ', ' '},
         "1.07L (2H2L)^8 2.6H 2.64L 2.8H 2.46L 2.14H 2.2L (2.6H2.6L)^3 2.6H 2.74L (2.9H2.9L)^5 2.74H 3.08L "
         "0.4H"},
        {"Double-cavity Fabry-Perot filter (e.g., SiO2 & Ta2O5)",
         {'L', ' ', ' ', 'H', ' ', ' '},
         "(HL)^3 2H (LH)^3 L (HL)^3 2H (LH)^3"},
        {"Triple-cavity Fabry-Perot filter (e.g., SiO2 & Ta2O5)",
         {'L', ' ', ' ', 'H', ' ', ' '},
         "1.27L 1.34H L (HL)^2 2H (LH)^3 L (HL)^3 2H (LH)^3 L (HL)^3 2H (LH)^3"},
        {"Single-Notch filter (e.g., SiO2 & Al2O3)", {'L', ' ', ' ', 'M', ' ', ' '}, "4L (3ML)^31"},
    }};
    return presets;
}

std::string formulaAllowedCharacters()
{
    std::string allowed = " 0123456789.()^";
    for (char c : kFormulaSymbolListItems) {
        allowed.push_back(c);
        allowed.push_back(static_cast<char>(c - 'A' + 'a'));
    }
    return allowed;
}

std::string formulaLettersWithoutSymbol(const std::string& text, const std::array<char, 6>& shownSymbols)
{
    std::string missing;
    for (char c : text) {
        const char capital = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (!isFilmSymbol(capital) || missing.find(capital) != std::string::npos)
            continue;
        if (std::find(shownSymbols.begin(), shownSymbols.end(), capital) == shownSymbols.end())
            missing.push_back(capital);
    }
    return missing;
}

std::string formulaLetterList(const std::string& letters)
{
    std::string list;
    for (char c : letters) {
        if (!list.empty())
            list += ", ";
        list.push_back(c);
    }
    return list;
}

std::string formulaLettersWithoutMaterialMessage(const std::string& letters)
{
    const bool one = letters.size() == 1;
    return std::string(one ? "The letter " : "The letters ") + formulaLetterList(letters) +
           " of the formula " + (one ? "has" : "have") +
           " no material. Choose each letter in a symbol list and its material beside it. Operation Canceled.";
}

std::string filterFormulaText(const std::string& text, const std::string& allowed)
{
    std::string out;
    for (char c : text)
        if (allowed.find(c) != std::string::npos)
            out.push_back(c);
    return out;
}
