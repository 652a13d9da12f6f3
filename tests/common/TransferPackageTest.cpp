/*
 * Packs named byte blocks into encrypted ZIP archives, unpacks them, and checks that decode
 * refuses an archive as a whole when a single member is unfit. Members go in through add, encode
 * turns them into archive bytes under a password, and decode reverses that; write and read do the
 * same through a file. Unfit archives are built with zipFixtureArchive, or are good ones whose
 * bytes are patched at positions taken from the ZIP headers. The last test checks the hash and key
 * functions by themselves against known results.
 */
#include "common/TransferPackage.h"

#include "common/FileIo.h"
#include "common/ZipAes.h"
#include "support/TempFolder.h"
#include "support/ZipFixture.h"
#include "support/FailingWrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kPassword = "Abm553Cbd569Tos687Uyc310Wcu";

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Content that deflate shrinks, with every byte value in it.
std::vector<std::uint8_t> sampleContent(std::size_t size)
{
    // 7 shares no factor with 256, so the values run through all 256 bytes before they repeat; the
    // repeats are what deflate can shorten.
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7) % 256);
    return bytes;
}

TransferPackage samplePackage()
{
    TransferPackage package;
    package.add("Run1.rst", sampleContent(368 * 9));
    package.add("M1^+^front.jpeg", sampleContent(5000));
    package.add("TiO2.M2X", bytesOf("first"));
    package.add("TiO2.M2X", bytesOf("second")); // replaces, keeps its place
    return package;
}

} // namespace

TEST(TransferPackage, WritesEveryMemberDeflatedAndEncryptedAndReadsItBack)
{
    for (const PackageEncryption encryption :
         {PackageEncryption::Aes256, PackageEncryption::TraditionalPkware}) {
        const TransferPackage package = samplePackage();
        ASSERT_EQ(package.members().size(), 3u);
        const std::vector<std::uint8_t> archive = package.encode(kPassword, encryption);

        const auto stored = TransferPackage::storedMembers(archive);
        ASSERT_EQ(stored.size(), 3u);
        for (const auto& member : stored) {
            EXPECT_EQ(member.encryption,
                      encryption == PackageEncryption::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE)
                << member.name;
            EXPECT_EQ(member.compression, ZIP_CM_DEFLATE) << member.name;
        }

        const TransferPackage read = TransferPackage::decode(archive, kPassword);
        ASSERT_EQ(read.members().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read.members()[i].name, package.members()[i].name);
            EXPECT_EQ(read.members()[i].bytes, package.members()[i].bytes);
        }
        EXPECT_EQ(read.find("TiO2.M2X")->bytes, bytesOf("second"));
    }
}

TEST(TransferPackage, WriteReplacesAnEarlierPackageOnlyWhenTheNewOneIsComplete)
{
    TempFolder dir("package");
    const auto path = dir / "Run1.ZIP";
    TransferPackage first;
    first.add("a.rst", bytesOf("one"));
    first.write(path, kPassword);
    TransferPackage second;
    second.add("b.rst", bytesOf("two"));
    // A second write to the same path replaces the package and does not merge into it: b.rst comes
    // first, where a.rst stood.
    second.write(path, kPassword);
    EXPECT_EQ(TransferPackage::read(path, kPassword).members()[0].name, "b.rst");

    // The temporary file cannot be written: the package in place stays as it was.
    const std::vector<std::uint8_t> before = readFileBytes(path);
    TransferPackage third;
    third.add("c.rst", bytesOf("three"));
    {
        // Writes fail just while this object lives; the block ends that before the file is read
        // again.
        const FailingWrites failing;
        EXPECT_THROW(third.write(path, kPassword), FileIoError);
    }
    EXPECT_EQ(readFileBytes(path), before);
}

TEST(TransferPackage, RefusesPackagesThatAreNotSoundlyEncryptedWithThePassword)
{
    // A member with the right encryption and password, so a case built on it is refused for its
    // name, its content or the other member beside it.
    const auto aes = [](const std::string& name, const std::string& content = "data") {
        return ZipFixtureMember{name, content, ZIP_EM_AES_256, kPassword};
    };
    struct Case
    {
        const char* what;
        std::vector<ZipFixtureMember> members;
    };
    // A single unfit member is enough to refuse the package, as the rows that pair it with a good
    // a.rst show. AES-128 is refused even with the right password.
    const std::vector<Case> cases = {
        {"plain members", {{"a.rst", "data", ZIP_EM_NONE, ""}, {"a.svu", "data", ZIP_EM_NONE, ""}}},
        {"one plain member", {aes("a.rst"), {"a.svu", "data", ZIP_EM_NONE, ""}}},
        {"another password, AES", {{"a.rst", "data", ZIP_EM_AES_256, "another"}}},
        {"another password, PKWARE", {{"a.rst", "data", ZIP_EM_TRAD_PKWARE, "another"}}},
        {"AES-128", {{"a.rst", "data", ZIP_EM_AES_128, kPassword}}},
        {"empty member", {aes("a.rst"), aes("a.svu", "")}},
        {"parent folder", {aes("../x.M2X")}},
        {"absolute", {aes("/x.M2X")}},
        {"sub folder", {aes("sub/x.M2X")}},
        {"backslash", {aes("sub\\x.M2X")}},
        {"drive", {aes("C:x.M2X")}},
        {"control character", {aes("x\t.M2X")}},
        {"folder entry", {aes("a.rst"), {"sub/", "", ZIP_EM_NONE, "", true}}},
        {"image name holds ..", {aes("MC^+^..")}},
    };
    for (const Case& c : cases) {
        const auto archive = zipFixtureArchive(c.members);
        EXPECT_THROW(TransferPackage::decode(archive, kPassword), PackageRefused) << c.what;
    }

    // Many wrong passwords: none passes, whichever encryption (PKWARE lets some through its
    // header check; the content check must catch them).
    const auto pkware = zipFixtureArchive({{"a.rst", std::string(3000, 'x'), ZIP_EM_TRAD_PKWARE, kPassword}});
    // The PKWARE header check compares one byte, so a wrong password gets past it about once in
    // 256 times; 400 attempts make it likely that some reach the content check.
    for (int i = 0; i < 400; ++i)
        EXPECT_THROW(TransferPackage::decode(pkware, "wrong" + std::to_string(i)), PackageRefused) << i;
}

TEST(TransferPackage, RefusesDamagedRepeatedAndOversizedPackages)
{
    EXPECT_THROW(TransferPackage::decode(bytesOf("not a zip archive at all"), kPassword), PackageRefused);
    // An empty file is no package, though libzip would read it as one with no members.
    try {
        TransferPackage::decode({}, kPassword);
        ADD_FAILURE() << "an empty package was accepted";
    } catch (const PackageRefused& e) {
        EXPECT_STREQ(e.what(), "The package cannot be unpacked: it is not a ZIP archive (the file is empty).");
    }

    // A name held twice.
    auto twice = zipFixtureArchive(
        {{"a.M2X", "one", ZIP_EM_AES_256, kPassword}, {"b.M2X", "two", ZIP_EM_AES_256, kPassword}});
    // The names have equal length, so the patch leaves the sizes and offsets in the archive right.
    replaceArchiveBytes(twice, "b.M2X", "a.M2X");
    EXPECT_THROW(TransferPackage::decode(twice, kPassword), PackageRefused);

    // A damaged byte in the encrypted data of each kind.
    for (const std::uint16_t method : {std::uint16_t{ZIP_EM_AES_256}, std::uint16_t{ZIP_EM_TRAD_PKWARE}}) {
        auto damaged = zipFixtureArchive({{"a.rst", std::string(2000, 'y'), method, kPassword}});
        const std::size_t nameLength = damaged[26] | (damaged[27] << 8);
        const std::size_t extraLength = damaged[28] | (damaged[29] << 8);
        // 20 bytes into the data lies past the 18 bytes of AES-256 salt and password check and
        // past the 12-byte PKWARE header, so the flip lands in the encrypted content.
        damaged[30 + nameLength + extraLength + 20] ^= 0x55;
        EXPECT_THROW(TransferPackage::decode(damaged, kPassword), PackageRefused) << method;
    }

    TransferPackage package;
    package.add("a.rst", sampleContent(1000));
    package.add("b.rst", sampleContent(1000));
    const auto archive = package.encode(kPassword);
    // Each limit is set just under what the archive needs: 1 of 2 members, one byte less than its
    // size, and 1999 of 2 * 1000 unpacked bytes. Either member alone fits in 1999, so that limit
    // must count the sum.
    PackageLimits fewMembers;
    fewMembers.maxMembers = 1;
    PackageLimits smallPackage;
    smallPackage.maxPackageBytes = archive.size() - 1;
    PackageLimits smallContent;
    smallContent.maxUnpackedBytes = 1999;
    for (const PackageLimits& limits : {fewMembers, smallPackage, smallContent})
        EXPECT_THROW(TransferPackage::decode(archive, kPassword, limits), PackageRefused);
    EXPECT_EQ(TransferPackage::decode(archive, kPassword).members().size(), 2u);
}

TEST(TransferPackage, MemberNamesMustBeBareFileNames)
{
    // Two dots are refused even inside a name, and so is a colon after a leading letter, as in a
    // drive; "1:2.txt" below starts with a digit and passes.
    for (const char* bad : {"", ".", "..", "a..b", "/a", "a/b", "a\\b", "C:a", "z:", "a\nb", "a\x7f"})
        EXPECT_TRUE(TransferPackage::memberNameProblem(bad).has_value()) << bad;
    for (const char* good :
         {"a.rst", "M1^+^front.jpeg", "Ti O2.M2X", ".hidden", "1:2.txt", "K\xc3\xa4se.M2X"})
        EXPECT_FALSE(TransferPackage::memberNameProblem(good).has_value()) << good;

    TransferPackage package;
    package.add("../escape.rst", bytesOf("x"));
    // add takes the bad name without complaint; encode is where it is refused.
    EXPECT_THROW(package.encode(kPassword), StratavueError);
}

TEST(TransferPackage, AesMembersWithACrcOfZeroOpenWhenTheirAuthenticationCodeChecks)
{
    // The AE-2 form many ZIP tools write: every CRC field 0, the authentication code alone.
    std::vector<std::uint8_t> archive = samplePackage().encode(kPassword, PackageEncryption::Aes256);
    // ZIP numbers are stored low byte first. The top byte is cast to unsigned, since shifting it
    // by 24 as an int could run into the sign bit.
    const auto u32 = [&archive](std::size_t at) {
        return archive[at] | archive[at + 1] << 8 | archive[at + 2] << 16 | static_cast<unsigned>(archive[at + 3]) << 24;
    };
    std::vector<std::size_t> codeEnds; // one past each member's stored data
    // Each member has its CRC twice, at offset 14 of the local header and 16 of the central
    // directory entry, and both are cleared.
    for (std::size_t at = 0; at + 4 <= archive.size(); ++at) {
        const unsigned signature = u32(at);
        if (signature == 0x04034b50u) {
            const std::size_t data = at + 30 + (archive[at + 26] | archive[at + 27] << 8) +
                                     (archive[at + 28] | archive[at + 29] << 8);
            // The size at offset 18 covers salt, password check, encrypted bytes and
            // authentication code, so the sum ends one past the code.
            codeEnds.push_back(data + u32(at + 18));
            std::fill_n(archive.begin() + static_cast<std::ptrdiff_t>(at + 14), 4, 0);
        } else if (signature == 0x02014b50u) {
            std::fill_n(archive.begin() + static_cast<std::ptrdiff_t>(at + 16), 4, 0);
        }
    }
    // Another count would mean that the byte scan missed a header or took member data for one.
    ASSERT_EQ(codeEnds.size(), 3u);
    const TransferPackage read = TransferPackage::decode(archive, kPassword);
    ASSERT_EQ(read.members().size(), 3u);
    EXPECT_EQ(read.find("Run1.rst")->bytes, sampleContent(368 * 9));
    EXPECT_EQ(read.find("TiO2.M2X")->bytes, bytesOf("second"));

    // A changed authentication code, or another password, still refuses the package.
    std::vector<std::uint8_t> forged = archive;
    // Flipping the lowest bit of the code's last byte must be enough. The change is made on a
    // copy, so the next check still has the good archive.
    forged[codeEnds[0] - 1] ^= 1;
    EXPECT_THROW(TransferPackage::decode(forged, kPassword), PackageRefused);
    EXPECT_THROW(TransferPackage::decode(archive, kPassword + "x"), PackageRefused);
}

TEST(ZipAes, HashesAndKeysMatchTheirPublishedVectors)
{
    const auto hex = [](const std::vector<std::uint8_t>& bytes) {
        std::string text;
        for (const std::uint8_t b : bytes) {
            const char* digits = "0123456789abcdef";
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    };
    const std::string abc = "abc";
    EXPECT_EQ(hex(sha1(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string hiThere = "Hi There";
    EXPECT_EQ(hex(hmacSha1(std::vector<std::uint8_t>(20, 0x0b), reinterpret_cast<const std::uint8_t*>(hiThere.data()),
                           hiThere.size())),
              "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(hex(pbkdf2HmacSha1("password", bytesOf("salt"), 2, 20)), "ea600e44311f192490414fa62d3027f05da0c066");
    // 25 bytes are more than one 20-byte SHA-1 result, so this case needs a second block, cut to 5
    // bytes.
    EXPECT_EQ(hex(pbkdf2HmacSha1("passwordPASSWORDpassword", bytesOf("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 25)),
              "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
}
