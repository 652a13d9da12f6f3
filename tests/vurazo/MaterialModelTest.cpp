/*
 * Exercises loading and evaluating material files: the model kinds, the load and evaluate modes,
 * the refusal of malformed files and the errors for missing files and poles. writeRaw builds the
 * files in a temporary tree that the fixture installs as the data folders; a MaterialModel then
 * loads one, and evaluate leaves n and k in its fields. A refused load returns false, raises a
 * flag and keeps the previous model. LibraryMaterials turns that refusal into an exception.
 */
#include "core/vurazo/MaterialModel.h"

#include "core/vurazo/MaterialErrors.h"
#include "core/vurazo/MaterialLookup.h"
#include "common/DataFolders.h"
#include "common/Errors.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A library file written byte by byte at the documented offsets, independent of the encoder.
struct RawRecord
{
    // The defaults let a test give only the leading fields. The argument order is not the byte
    // order: nCoef lies at offset 40, ahead of kA and kB at 48 and 50.
    RawRecord(double lambdaNm = 0, double n = 0, double k = 0, double limit = 0, std::int16_t nA = 0,
              std::int16_t nB = 0, std::int16_t kA = 0, std::int16_t kB = 0, double nCoef = 0,
              double kCoef = 0, std::string stamp = {})
        : lambdaNm(lambdaNm), n(n), k(k), limit(limit), nA(nA), nB(nB), kA(kA), kB(kB), nCoef(nCoef),
          kCoef(kCoef), stamp(std::move(stamp))
    {
    }
    // limit carries the lowest valid wavelength in the first record and the highest in the second.
    double lambdaNm, n, k, limit;
    // In the first record these are a model's first coefficient index and its degree, in the
    // second its last coefficient index and its kind. The files below use kind 0 for rational, 1
    // for polynomial and 2 for linear interpolation.
    std::int16_t nA, nB, kA, kB;
    double nCoef, kCoef;
    std::string stamp;
    std::int32_t tally = 0;
};

// The argument's type sets how many bytes are written, so header fields must stay 16-bit: an int
// at offset 32 would spill over the field at 34. The caller keeps offset plus size within the
// buffer.
template <typename T> void put(std::vector<char>& bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Takes the records by value because it may fill in their tallies. With fixTallies false the
// tallies go out as the caller left them, which is how a test makes a file that fails its check.
void writeRaw(const fs::path& path, std::vector<RawRecord> records, bool fixTallies = true)
{
    if (fixTallies) {
        std::int32_t sum = 0;
        // Three records get the tallies 1, 2 and 1 + 2 = 3. Comparing i + 1 with the size, rather
        // than i with size - 1, avoids unsigned wrap-around for an empty list.
        for (std::size_t i = 0; i + 1 < records.size(); ++i)
            sum += records[i].tally = static_cast<std::int32_t>(i + 1);
        if (!records.empty())
            records.back().tally = sum;
    }
    std::ofstream out(path, std::ios::binary);
    for (const RawRecord& r : records) {
        // Starting from zeros gives the gaps at 36 to 39 and 52 to 55 a defined content.
        std::vector<char> b(96, 0);
        put(b, 0, r.lambdaNm);
        put(b, 8, r.n);
        put(b, 16, r.k);
        put(b, 24, r.limit);
        put(b, 32, r.nA);
        put(b, 34, r.nB);
        put(b, 40, r.nCoef);
        put(b, 48, r.kA);
        put(b, 50, r.kB);
        put(b, 56, r.kCoef);
        b[64] = static_cast<char>(r.stamp.size());
        // Between the length byte and the tally at 88 there is room for 23 characters; a longer
        // stamp would run into the tally.
        std::memcpy(b.data() + 65, r.stamp.data(), r.stamp.size());
        put(b, 88, r.tally);
        out.write(b.data(), 96);
    }
}

class MaterialModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_root / "DATA/MATDAT");
        fs::create_directories(m_root / "DATA/SUBDAT");
        fs::create_directories(m_root / "elsewhere");
        // The folders are set through a free function and outlive the fixture object, so TearDown
        // has to clear them or a later test would inherit this test's paths.
        setDataFolders(deriveDataFolders(m_root.path()));
    }
    void TearDown() override { setDataFolders({}); }
    // Makes the model report its refusals into m_reported.
    void report(MaterialModel& model)
    {
        // The callback captures the fixture, so the model must not outlive it; the tests keep
        // their models as locals.
        model.setRefusalReporter([this](const std::string& text) { m_reported.push_back(text); });
    }
    std::string matdat() const { return dataFolders().MaterialFilesFolder; }
    std::string subdat() const { return dataFolders().SubstrateFilesFolder; }

    // Linear n over 400/600/800 nm (2.0, 1.8, 1.7); rational k (0.01 + 0.02 x) / (1 + 0.5 x).
    void writeLinearAndRational(const std::string& name)
    {
        // The k column holds 0.9 throughout, a decoy: k has to come from the rational coefficients
        // 0.01, 0.02 and 0.5 and not from the table.
        writeRaw(matdat() + name, {{400, 2.0, 0.9, 350, 0, 0, 0, 1, 0, 0.01, "12.12.2026"},
                                   {600, 1.8, 0.9, 850, 1, 2, 2, 0, 0, 0.02, "10:00:00"},
                                   {800, 1.7, 0.9, 0, 0, 0, 0, 0, 0, 0.5}});
    }

    TempFolder m_root{"material"};
    std::vector<std::string> m_reported;
};

TEST_F(MaterialModelTest, LinearAndRationalModelsFromOneFile)
{
    writeLinearAndRational("MIX");
    MaterialModel model;
    ASSERT_TRUE(model.load(matdat(), "MIX"));
    EXPECT_EQ(model.MaterialFileBad, 0);
    EXPECT_DOUBLE_EQ(model.MaterialLambdaMin, 350);
    EXPECT_DOUBLE_EQ(model.MaterialLambdaMax, 850);
    EXPECT_EQ(model.MaterialDescription, "12.12.2026");

    struct Case
    {
        double x, n;
    };
    // Below the table (first segment), on a point, between points, above (last segment).
    for (const auto [x, n] : {Case{0.3, 2.1}, Case{0.4, 2.0}, Case{0.5, 1.9}, Case{0.6, 1.8}, Case{0.7, 1.75},
                              Case{0.8, 1.7}, Case{1.0, 1.6}}) {
        // Outside the table the end segments are extended. At 0.3 um the first slope of -1 per um
        // gives 2.1, and at 1.0 um the last slope of -0.5 gives 1.6.
        model.evaluate(x);
        EXPECT_NEAR(model.MaterialN, n, 1e-12) << x;
        EXPECT_NEAR(model.MaterialK, (0.01 + 0.02 * x) / (1 + 0.5 * x), 1e-15) << x;
    }
}

TEST_F(MaterialModelTest, ModelKindsAgainstHandValues)
{
    // n: rational without constant term, p = 2, T = 3: (2x + x^2) / (1 + 0.5x).
    // k: polynomial without constant term, degree 2: 1.5x + 0.25x^2 (c[0] stays 0).
    writeRaw(subdat() + "KINDS", {{500, 1, 0, 400, 1, 2, 1, 2, 2.0, 1.5},
                                  {600, 1, 0, 700, 3, 0, 2, 1, 1.0, 0.25},
                                  {700, 1, 0, 0, 0, 0, 0, 0, 0.5, 99.0}});
    MaterialModel model;
    ASSERT_TRUE(model.load(subdat(), "KINDS"));
    model.evaluate(2.0);
    // At x = 2, n is (4 + 4) / (1 + 1) = 4 and k is 3 + 1 = 4.
    EXPECT_DOUBLE_EQ(model.MaterialN, 4.0);
    EXPECT_DOUBLE_EQ(model.MaterialK, 4.0);
    // With a first index of 1 the first record fills c[1], so c[0] has to stay zero.
    EXPECT_EQ(model.kModel().coef[0], 0.0);
    EXPECT_EQ(model.kModel().coef[3], 0.0); // beyond T: not part of the model

    // Polynomial with constant term over four records, and an unknown kind that yields 0.
    writeRaw(subdat() + "POLY", {{500, 1, 0, 400, 0, 3, 0, 0, 1.0, 7.0},
                                 {600, 1, 0, 700, 3, 1, 0, 3, -2.0, 0},
                                 {700, 1, 0, 0, 0, 0, 0, 0, 0.5, 0},
                                 {800, 1, 0, 0, 0, 0, 0, 0, 0.25, 0}});
    ASSERT_TRUE(model.load(subdat(), "POLY"));
    model.evaluate(2.0);
    // 1 - 2 * 2 + 0.5 * 4 + 0.25 * 8 = 1.
    EXPECT_DOUBLE_EQ(model.MaterialN, 1.0 - 4.0 + 2.0 + 2.0);
    EXPECT_EQ(model.MaterialK, 0.0);
}

TEST_F(MaterialModelTest, ProtocolThroughSharedVariables)
{
    writeLinearAndRational("ABCDEFGHIJKL");
    MaterialModel model;
    model.MaterialFolder = matdat();
    model.MaterialFileName = "ABCDEFGHIJKLMNO"; // looked up by its first 12 characters
    // Mode 1 loads the named file and mode 0 evaluates the loaded model at MaterialWavelength, in
    // micrometres.
    model.MaterialLoadMode = 1;
    model.LoadOrEvaluateMaterial();
    EXPECT_EQ(model.MaterialN, 0.0); // a load does not evaluate
    model.MaterialWavelength = 0.5;
    model.MaterialLoadMode = 0;
    model.LoadOrEvaluateMaterial();
    EXPECT_NEAR(model.MaterialN, 1.9, 1e-12);
}

TEST_F(MaterialModelTest, EvaluationBeforeAnyLoadGivesZero)
{
    MaterialModel model;
    model.evaluate(0.55);
    EXPECT_EQ(model.MaterialN, 0.0);
    EXPECT_EQ(model.MaterialK, 0.0);
}

TEST_F(MaterialModelTest, BadFileKeepsPreviousModelAndRaisesFlag)
{
    writeLinearAndRational("GOOD");
    MaterialModel model;
    report(model);
    ASSERT_TRUE(model.load(matdat(), "GOOD"));
    model.evaluate(0.5);

    // The index 9 and the limits 1 and 2 differ clearly from those of GOOD, so anything taken over
    // from the refused file would show.
    std::vector<RawRecord> bad = {{400, 9, 9, 1, 0, 0, 0, 0}, {500, 9, 9, 2, 1, 2, 1, 2}, {600, 9, 9}};
    bad[0].tally = 1;
    bad[1].tally = 2;
    bad[2].tally = 4; // one more than 1 + 2
    // The tallies must go out as set above; the helper would otherwise replace them with matching
    // ones.
    writeRaw(matdat() + "BAD", bad, false);
    writeRaw(subdat() + "BAD", bad, false);
    writeRaw(m_root / "elsewhere/BAD", bad, false);

    EXPECT_FALSE(model.load(matdat(), "BAD"));
    EXPECT_EQ(model.MaterialFileBad, 1);
    // Still the limit of GOOD and not the 2 from the refused header.
    EXPECT_DOUBLE_EQ(model.MaterialLambdaMax, 850);
    model.evaluate(0.5);
    EXPECT_NEAR(model.MaterialN, 1.9, 1e-12);
    model.evaluate(0.6);
    EXPECT_EQ(model.MaterialFileBad, 1); // stays until the next successful load

    EXPECT_FALSE(model.load(subdat(), "BAD"));
    EXPECT_FALSE(model.load((m_root / "elsewhere").string(), "BAD"));
    ASSERT_EQ(m_reported.size(), 2u); // silent outside the two library folders
    EXPECT_EQ(m_reported[0],
              "The Material File BAD that the Stratavue program attempts to open is not compatible "
              "with required format. Operation Canceled.");
    EXPECT_EQ(m_reported[1], "The Substrate File BAD that the Stratavue program attempts to open is not "
                             "compatible with required format. Operation Canceled.");

    EXPECT_TRUE(model.load(matdat(), "GOOD"));
    EXPECT_EQ(model.MaterialFileBad, 0);
}

// The engines' lookup never hands out the previous entry's n and k for a refused file: the load
// throws, marked as shown exactly when a reporter received the model's message.
TEST_F(MaterialModelTest, LibraryLookupThrowsForAFileThatFailsItsCheck)
{
    using Library = MaterialLookup::Library;
    writeLinearAndRational("GOOD");
    writeRaw(matdat() + "BAD", {{400, 9}, {500, 9}}, false); // last tally 0 instead of 1
    writeRaw(subdat() + "BAD", {{400, 9}, {500, 9}}, false);
    MaterialModel model;
    report(model);
    LibraryMaterials lookup(model);

    struct Case
    {
        Library library;
        bool reporter;
        const char* text;
    };
    // The case without a reporter has to come last, because the loop removes the reporter and does
    // not install it again.
    for (const Case& c : {Case{Library::Materials, true, "The Material File BAD"},
                          Case{Library::Substrates, true, "The Substrate File BAD"},
                          Case{Library::Materials, false, "The Material File BAD"}}) {
        if (!c.reporter)
            model.setRefusalReporter({});
        m_reported.clear();
        // Puts a valid entry in the model before the refusal, so there are old values that a quiet
        // return could hand out.
        lookup.load(Library::Materials, "GOOD");
        try {
            lookup.load(c.library, "BAD");
            // Reached only when the load returned instead of throwing.
            ADD_FAILURE() << c.text;
        } catch (const MaterialFileRejected& e) {
            const std::string expected = std::string(c.text) +
                                         " that the Stratavue program attempts to open is not compatible "
                                         "with required format. Operation Canceled.";
            EXPECT_EQ(e.what(), expected);
            EXPECT_EQ(e.alreadyReported(), c.reporter);
            EXPECT_EQ(m_reported,
                      c.reporter ? std::vector<std::string>{expected} : std::vector<std::string>{});
        }
    }
}

TEST_F(MaterialModelTest, FilesOutsideTheFormatAreRefused)
{
    MaterialModel model;
    // The load must run before the flag is read. The flag stays at 1 after an earlier refusal, so
    // the load's own result is what tells one file from the next.
    const auto refused = [&](const std::string& name) {
        return !model.load(matdat(), name) && model.MaterialFileBad == 1;
    };
    // A 0-byte entry is refused with its library's message, and the lookup stops its caller.
    report(model);
    std::ofstream(matdat() + "EMPTY").close();
    std::ofstream(subdat() + "EMPTY").close();
    EXPECT_TRUE(refused("EMPTY"));
    EXPECT_FALSE(model.load(subdat(), "EMPTY"));
    ASSERT_EQ(m_reported.size(), 2u);
    EXPECT_EQ(m_reported[0], "The Material File EMPTY that the Stratavue program attempts to open is not "
                             "compatible with required format. Operation Canceled.");
    EXPECT_EQ(m_reported[1], "The Substrate File EMPTY that the Stratavue program attempts to open is not "
                             "compatible with required format. Operation Canceled.");
    LibraryMaterials lookup(model);
    // The reporter is still installed, so the count of messages is checked before these further
    // loads.
    EXPECT_THROW(lookup.load(MaterialLookup::Library::Materials, "EMPTY"), MaterialFileRejected);
    EXPECT_THROW(lookup.load(MaterialLookup::Library::Substrates, "EMPTY"), MaterialFileRejected);
    model.setRefusalReporter({});

    writeRaw(matdat() + "ONE", {{500, 1.5}}); // its tally 0 equals the empty sum
    EXPECT_TRUE(refused("ONE"));

    // 500 records still load and 501 do not, which pins the limit from both sides.
    writeRaw(matdat() + "LONG", std::vector<RawRecord>(501, RawRecord{500, 1.5}));
    EXPECT_TRUE(refused("LONG"));
    writeRaw(matdat() + "FULL", std::vector<RawRecord>(500, RawRecord{500, 1.5}));
    EXPECT_FALSE(refused("FULL"));
    // A sparse gibibyte is refused by its size, without reading it.
    std::ofstream(matdat() + "HUGE").close();
    fs::resize_file(matdat() + "HUGE", std::uintmax_t{1} << 30);
    EXPECT_TRUE(refused("HUGE"));

    writeLinearAndRational("TAIL");
    // One extra byte makes the length 3 * 96 + 1, no longer a whole number of records.
    std::ofstream(matdat() + "TAIL", std::ios::app) << "x";
    EXPECT_TRUE(refused("TAIL"));

    // A header that would place coefficients past c[50].
    writeRaw(matdat() + "DEEP", {{500, 1, 0, 0, 0, 0, 0, 0}, {600, 1, 0, 0, 60, 1, 0, 0}});
    EXPECT_TRUE(refused("DEEP"));
}

TEST_F(MaterialModelTest, MissingFileAndUnsafeNamesThrow)
{
    MaterialModel model;
    // A missing file throws, unlike a malformed one, for which load returns false and raises the
    // flag.
    EXPECT_THROW(model.load(matdat(), "NOPE"), FileIoError);
    EXPECT_THROW(model.load(matdat(), "../SUBDAT/X"), FileIoError);
    // The name exists but is a directory, which counts as a failure to read and not as a wrong
    // format.
    fs::create_directory(matdat() + "FOLDER");
    EXPECT_THROW(model.load(matdat(), "FOLDER"), FileIoError);
}

TEST_F(MaterialModelTest, ZeroDenominatorRaisesMathError)
{
    // k = 1 / (1 - x): a pole at 1 um.
    writeRaw(matdat() + "POLE", {{500, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}, {600, 1, 0, 0, 1, 2, 1, 0, 0, -1.0}});
    MaterialModel model;
    // Loading succeeds because the pole depends on the wavelength; only evaluating at x = 1 makes
    // the denominator 1 - 1 = 0.
    ASSERT_TRUE(model.load(matdat(), "POLE"));
    EXPECT_THROW(model.evaluate(1.0), MathError);
}

} // namespace
