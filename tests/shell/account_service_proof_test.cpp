/*
 * Checks the prove_account_service command, which reads a secret from the service's data folder
 * and answers with an HMAC-SHA256 over an address and a challenge. Each test points
 * TOVRA_SERVICE_DATA_DIR at a temporary folder, puts a secret there or leaves it out, then calls
 * the command by name as a page would. Refusals are recognised by a part of their text.
 */
#include "shell/account_service_proof.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/invoke.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using testing::call_command;

class AccountServiceProof : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("TOVRA_SERVICE_DATA_DIR", dir_.path().string()); }

  // Binary mode keeps a newline as one byte on Windows too. An existing file is replaced.
  void write_secret(const std::string& text) {
    std::ofstream(dir_ / "proof_secret", std::ios::binary) << text;
  }

  // The values are pasted in without JSON escaping, so they must not contain quotes or
  // backslashes.
  static std::string args(const std::string& address, const std::string& challenge) {
    return R"({"address":")" + address + R"(","challenge":")" + challenge + R"("})";
  }

  testing::TempDir dir_;
  testing::ScopedEnv env_;
};

// What the account service answers for the same secret, address and challenge (its own
// HMAC-SHA256 of them, worked out independently).
TEST_F(AccountServiceProof, AnswersWhatTheServiceOnThatAddressMustProve) {
  std::string secret;
  // Sixteen times four characters give a secret of 64, followed in the file by a newline.
  for (int i = 0; i < 16; ++i) secret += "Ab3-";
  write_secret(secret + "\n");
  // The rows differ only in the port, yet the proofs differ: the address is part of what is
  // signed, so a proof for one port does not serve for another.
  const struct {
    const char* address;
    const char* proof;
  } cases[] = {
      {"127.0.0.1:27630", "5c36d41961fed0a2465ab00ef8c359b81bdf72f97df3f1675bea25e4ebec9d15"},
      {"127.0.0.1:27631", "340c0e25af3ae790e144857f71efa2f0f557591c6a83ba98784e792e7a5aa80e"},
  };
  for (const auto& c : cases) {
    const auto answer =
        call_command("prove_account_service", args(c.address, "challenge-0123456789"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok) << answer->text;
    // The answer is JSON, hence the quotes around the 64 hex digits.
    EXPECT_EQ(answer->text, std::string("\"") + c.proof + "\"") << c.address;
  }
}

TEST_F(AccountServiceProof, RefusesWhatGivesNoTrustworthyProof) {
  const std::string secret(48, 'k');
  // Apart from the missing or short secret, each row spoils one argument. The odd challenge has 20
  // characters, a permitted length, so its slash alone gets it refused, with the same text as a
  // wrong length.
  const struct {
    const char* what;
    std::string stored;  // empty: no secret file
    std::string address;
    std::string challenge;
    const char* refusal;
  } cases[] = {
      {"no service ran", "", "127.0.0.1:27630", "challenge-0123456789", "never run"},
      {"short secret", "short", "127.0.0.1:27630", "challenge-0123456789", "too short"},
      {"short challenge", secret, "127.0.0.1:27630", "abc", "16 to 128"},
      {"long challenge", secret, "127.0.0.1:27630", std::string(129, 'a'), "16 to 128"},
      {"odd challenge", secret, "127.0.0.1:27630", "challenge/0123456789", "16 to 128"},
      {"empty address", secret, "", "challenge-0123456789", "not a service address"},
      {"address with a blank", secret, "127.0.0.1 :1", "challenge-0123456789",
       "not a service address"},
  };
  for (const auto& c : cases) {
    // Clears the secret of the row before, so that a row without one really finds no file;
    // removing a missing file is not an error.
    std::filesystem::remove(dir_ / "proof_secret");
    if (!c.stored.empty()) write_secret(c.stored);
    const auto answer = call_command("prove_account_service", args(c.address, c.challenge));
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_FALSE(answer->ok) << c.what << ": " << answer->text;
    EXPECT_NE(answer->text.find(c.refusal), std::string::npos) << c.what << ": " << answer->text;
  }
}

TEST_F(AccountServiceProof, ASecretThatIsNotAFileIsRefused) {
  // Something does exist under the secret's name, so the answer must differ from the one for a
  // service that has never run.
  std::filesystem::create_directory(dir_ / "proof_secret");
  const auto answer =
      call_command("prove_account_service", args("127.0.0.1:27630", "challenge-0123456789"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->text.find("not a regular file"), std::string::npos) << answer->text;
}

}  // namespace
}  // namespace tovra::shell
