// Package signatures: the strict base64 decoder, and minisign verification
// against keys and signatures made by the real minisign tool.
#include <gtest/gtest.h>

#include "update/base64.h"
#include "update/minisign.h"
#include "update/signature_check.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;

// Tests base64_decode and is_utf8, then verify_package, which decodes a base64 public key and a
// base64 minisign signature file and checks the package bytes against them. SignatureTest makes
// two key pairs with the real minisign tool once per suite. It signs a 100011-byte package three
// ways: prehashed and legacy with the publisher's key, and with default settings using the
// stranger's key. check base64-encodes the signature file text before passing it on, the form
// verify_package takes. The malformed-file cases rebuild a valid signature with single parts
// changed, through with_line and signature_line_with_prefix, so each failure has one cause.
TEST(Base64, DecodesStandardPaddedText) {
  struct Case {
    std::string text, bytes;
  };
  for (const auto& c : std::vector<Case>{{"", ""},
                                         {"Zg==", "f"},
                                         {"Zm8=", "fo"},
                                         {"Zm9v", "foo"},
                                         {"Zm9vYmFy", "foobar"},
                                         {"+/+/", "\xfb\xff\xbf"}}) {
    auto decoded = base64_decode(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
    // Decoded bytes are compared as a string; "+/+/" uses the values 62 and 63, giving the bits
    // 111110 111111 111110 111111, which are the bytes 0xFB 0xFF 0xBF.
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes) << c.text;
  }
}

TEST(Base64, RefusesAnythingButCanonicalStandardText) {
  struct Case {
    std::string text, message;
  };
  for (const auto& c : std::vector<Case>{
           {"Zm9v!", "Invalid symbol 33, offset 4."},
           {"Zm9v\n", "Invalid symbol 10, offset 4."},
           {"Zm-_", "Invalid symbol 45, offset 2."},  // the URL-safe alphabet
           {"Zm9", "Invalid input length."},          // padding missing
           {"Zg", "Invalid input length."},
           {"Z===", "Invalid padding"},
           {"Zg=a", "Invalid padding"},
           {"=Zg=", "Invalid padding"},
           {"Zh==", "Invalid last symbol 104, offset 1."},  // non-zero trailing bits
           {"Zm9=", "Invalid last symbol 57, offset 2."}}) {
    // Messages give a bad symbol as its byte value plus its offset; in "Zh==" the symbol h has
    // value 33, and its low bits 0001 fall past the single decoded byte, so the text is not
    // canonical.
    auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error(), c.message) << c.text;
  }
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  EXPECT_TRUE(is_utf8("plain"));
  EXPECT_TRUE(is_utf8("Zoeken naar updates\xE2\x80\xA6"));
  EXPECT_TRUE(is_utf8("\xF0\x9F\x98\x80"));
  // Each rejected text shows a different fault: a byte UTF-8 never uses, a two-byte and a
  // three-byte overlong form of '/', a UTF-16 surrogate, a code point above U+10FFFF, a truncated
  // sequence, and a lone continuation byte.
  for (const std::string bad : {"\xFF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                "\xF4\x90\x80\x80", "\xE2\x80", "\x80"})
    EXPECT_FALSE(is_utf8(bad)) << ::testing::PrintToString(bad);
}

// One key pair, a second key, and a package, made once by the real tool.
class SignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new TempDir("lv-signature-");
    key = make_minisign_key(folder->path(), "publisher");
    other_key = make_minisign_key(folder->path(), "stranger");
    package_file = folder->path() / "package.tar.gz";
    write_text(package_file, std::string(100000, 'x') + "the package");
    package = read_bytes(package_file);
    prehashed = minisign_sign(key, package_file, SignatureKind::Prehashed);
    legacy = minisign_sign(key, package_file, SignatureKind::Legacy);
    by_stranger = minisign_sign(other_key, package_file);
  }
  static void TearDownTestSuite() { delete folder; }

  static UpdateResult<void> check(const Bytes& data, const std::string& signature_file,
                                  const std::string& pubkey) {
    return verify_package(data, base64(signature_file), pubkey);
  }

  static inline TempDir* folder = nullptr;
  static inline MinisignKey key, other_key;
  static inline fs::path package_file;
  static inline Bytes package;
  static inline std::string prehashed, legacy, by_stranger;
};

TEST_F(SignatureTest, AcceptsPrehashedAndLegacySignaturesOfTheTool) {
  // A minisign signature file spans several lines, so the tool's output must contain a line feed.
  ASSERT_NE(prehashed.find('\n'), std::string::npos);
  auto s = MinisignSignature::decode(prehashed);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->algorithm, MinisignSignature::Algorithm::Prehashed);
  auto l = MinisignSignature::decode(legacy);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->algorithm, MinisignSignature::Algorithm::Legacy);

  EXPECT_TRUE(check(package, prehashed, key.pubkey_text()));
  EXPECT_TRUE(check(package, legacy, key.pubkey_text()));
}

TEST_F(SignatureTest, RefusesAnotherKeysSignature) {
  auto result = check(package, by_stranger, key.pubkey_text());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Minisign);
  EXPECT_EQ(result.error().message,
            "The signature was created with a different key than the one provided");
}

TEST_F(SignatureTest, RefusesAPackageAlteredByOneByte) {
  for (const auto& signature : {prehashed, legacy}) {
    // One bit is flipped at the first, the middle and the last byte; both signature kinds must
    // report a failed verification rather than some other error.
    for (std::size_t at : {std::size_t{0}, package.size() / 2, package.size() - 1}) {
      Bytes altered = package;
      altered[at] ^= 0x01;
      auto result = check(altered, signature, key.pubkey_text());
      ASSERT_FALSE(result) << at;
      EXPECT_EQ(result.error().message, "The signature verification failed");
    }
  }
  Bytes longer = package;
  longer.push_back('!');
  EXPECT_FALSE(check(longer, prehashed, key.pubkey_text()));
  // A package with one byte appended, or an empty one, must fail as well.
  EXPECT_FALSE(check({}, prehashed, key.pubkey_text()));
}

TEST_F(SignatureTest, RefusesAnAlteredTrustedComment) {
  // The global signature covers the trusted comment.
  std::string altered = prehashed;
  // The insertion point is just after the "trusted comment: " prefix, so the comment changes while
  // the line keeps its form.
  const auto at = altered.find("\ntrusted comment: ") + std::string("\ntrusted comment: ").size();
  altered.insert(at, "x");
  auto result = check(package, altered, key.pubkey_text());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The signature verification failed");
}

TEST_F(SignatureTest, SignatureTextThatIsNotBase64FailsWithTheDecodersMessage) {
  auto result = verify_package(package, "not base64!", key.pubkey_text());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Base64);
  // The space in "not base64!" sits at offset 3 and is byte 32; the decoder's first error is
  // passed through with kind Base64.
  EXPECT_EQ(result.error().message, "Invalid symbol 32, offset 3.");
}

TEST_F(SignatureTest, SignatureThatDecodesToNonUtf8FailsWithTheTextError) {
  // This text is valid base64, but it decodes to a text holding 0xFF 0xFE, which is not UTF-8.
  const std::string text = base64("untrusted comment: \xFF\xFE\n");
  auto result = verify_package(package, text, key.pubkey_text());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::SignatureText);
  EXPECT_EQ(result.error().message,
            "The signature " + text +
                " could not be decoded, please check if it is a valid base64 string. The "
                "signature must be the contents of the `.sig` file generated by the Zelto "
                "bundler, as a string.");
}

TEST_F(SignatureTest, TheKeyIsDecodedBeforeTheSignature) {
  // A broken key fails even when the signature text is garbage too.
  auto result = verify_package(package, "garbage!", "also garbage!");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Invalid symbol 32, offset 4.");  // the key's space

  const std::string non_utf8_key = base64("\xC0\xAF");
  // The key decodes to bytes that are not UTF-8, and the error quotes the key text, so the key's
  // text check also comes before any check of the signature.
  result = verify_package(package, "garbage!", non_utf8_key);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::SignatureText);
  EXPECT_NE(result.error().message.find(non_utf8_key), std::string::npos);

  // This key is valid base64 and UTF-8 but is not a minisign key, so the minisign parser's message
  // is returned.
  result = verify_package(package, base64(prehashed), base64("no key here\n"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Invalid encoding in minisign data");
}

// Replaces line `index` (0-based) of a minisign file.
std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
  // Lines are split on line feeds, and a final line feed adds no empty line; lines.at throws when
  // index is past the last line. Each line, the last one included, is written back followed by a
  // line feed.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    auto end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The signature line with its first bytes (algorithm id, key id) replaced.
std::string signature_line_with_prefix(const std::string& file, const std::string& prefix) {
  // parsed is used without a check, so the file must be a valid signature; the new prefix stands
  // where the algorithm id and key id were, followed by the original signature bytes.
  auto parsed = MinisignSignature::decode(file);
  std::string raw = prefix;
  raw.append(reinterpret_cast<const char*>(parsed->signature.data()), parsed->signature.size());
  return base64(raw);
}

TEST_F(SignatureTest, MalformedFilesAreRefusedBeforeAnyCryptography) {
  const std::string pub = read_text(key.public_file);
  // The publisher's key id, as raw bytes, lets the cases below change only the algorithm id while
  // the key id stays right.
  auto key_id = MinisignPublicKey::decode(pub)->key_id;
  const std::string id(key_id.begin(), key_id.end());
  struct Case {
    std::string what, signature_file, message;
  };
  // Lines count from 0: untrusted comment, signature, trusted comment, global signature. "XX" is
  // no known algorithm id and fails while parsing; "Ed" is known, so that case gets through to
  // verification and fails there; "ED12345678" keeps the prehashed id but carries another key id.
  const std::vector<Case> cases{
      {"empty", "", "Invalid encoding in minisign data"},
      {"two lines only", prehashed.substr(0, prehashed.find("trusted comment")),
       "Invalid encoding in minisign data"},
      {"no untrusted comment", with_line(prehashed, 0, "comment: x"),
       "Invalid encoding in minisign data"},
      {"no trusted comment prefix", with_line(prehashed, 2, "trusted: x"),
       "Invalid encoding in minisign data"},
      {"short signature line", with_line(prehashed, 1, base64("EDshort")),
       "Invalid encoding in minisign data"},
      {"signature line not base64", with_line(prehashed, 1, "@@@@"),
       "Invalid encoding in minisign data"},
      {"short global signature", with_line(prehashed, 3, base64("short")),
       "Invalid encoding in minisign data"},
      {"extra content", prehashed + "more\n", "Invalid encoding in minisign data"},
      {"unknown algorithm", with_line(prehashed, 1, signature_line_with_prefix(prehashed, "XX" + id)),
       "Unexpected signature algorithm"},
      {"legacy id on a prehashed signature",
       with_line(prehashed, 1, signature_line_with_prefix(prehashed, "Ed" + id)),
       "The signature verification failed"},
      {"other key id", with_line(prehashed, 1, signature_line_with_prefix(prehashed, "ED12345678")),
       "The signature was created with a different key than the one provided"},
  };
  for (const auto& c : cases) {
    auto result = check(package, c.signature_file, key.pubkey_text());
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Minisign) << c.what;
    EXPECT_EQ(result.error().message, c.message) << c.what;
  }
  // Line ends in CRLF, or no final line feed: still the same file.
  std::string crlf;
  // Every line feed becomes CR LF; this text, and the one without its final line feed, must both
  // verify.
  for (char ch : prehashed) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_TRUE(check(package, crlf, key.pubkey_text()));
  EXPECT_TRUE(check(package, prehashed.substr(0, prehashed.size() - 1), key.pubkey_text()));
}

TEST_F(SignatureTest, KeysOfAnotherAlgorithmAreNotSupported) {
  const std::string pub = read_text(key.public_file);
  auto parsed = MinisignPublicKey::decode(pub);
  ASSERT_TRUE(parsed);
  // The public key is rebuilt with XX in place of its algorithm id, keeping its key id and key
  // bytes, then encoded twice: once as the key line, and once as the whole file text that
  // verify_package takes.
  std::string raw = "XX";
  raw.append(parsed->key_id.begin(), parsed->key_id.end());
  raw.append(parsed->key.begin(), parsed->key.end());
  auto result = check(package, prehashed, base64(with_line(pub, 1, base64(raw))));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "This signature algorithm is not supported by this implementation");
}

TEST_F(SignatureTest, TheDevelopmentKeyOfTheBuildIsAMinisignKey) {
  // LV_DEV_KEY_DIR is set by the build, and the test is skipped when that folder holds no
  // update.pub.
  const fs::path dev_key = LV_DEV_KEY_DIR;
  if (!fs::exists(dev_key / "update.pub")) GTEST_SKIP() << "no development key in this build";
  const MinisignKey dev{dev_key / "update.pub", dev_key / "update.key"};
  // The development key's text must have the same fixed length, and a signature made with it must
  // verify the suite's package.
  EXPECT_EQ(dev.pubkey_text().size(), 152u);
  EXPECT_TRUE(check(package, minisign_sign(dev, package_file), dev.pubkey_text()));
}

}  // namespace
}  // namespace lindevaart::update
