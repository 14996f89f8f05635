#include "app/account_list.h"

#include <gtest/gtest.h>

#include <map>

namespace nurisol {
namespace {

using Entries = std::vector<AccountEntry>;
using Stored = std::map<std::string, std::string>;

StoredValue from(const Stored& values) {
  return [values](const std::string& key) -> std::optional<std::string> {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(ReadAccountsTest, TheStoredListWithJunkDuplicatesAndExtrasLeftOut) {
  struct Case {
    const char* what;
    Stored stored;
    Entries expected;
  };
  const Case cases[] = {
      {"nothing stored", {}, {{"1", ""}}},
      {"the first account named before a second came", {{"account-name", "집"}}, {{"1", "집"}}},
      {"an empty list", {{"accounts", ""}}, {{"1", ""}}},
      {"only junk", {{"accounts", "x,0,-1,,01,+2, 3,100"}}, {{"1", ""}}},
      {"two, in their order, with names",
       {{"accounts", "3,1"}, {"account-name.3", "회사"}, {"account-name", "집"}},
       {{"3", "회사"}, {"1", "집"}}},
      {"a name missing", {{"accounts", "1,2"}, {"account-name", "집"}}, {{"1", "집"}, {"2", ""}}},
      {"junk between good ids", {{"accounts", "1,abc,2,,0,4"}}, {{"1", ""}, {"2", ""}, {"4", ""}}},
      {"a repeated id", {{"accounts", "2,2,1,2"}}, {{"2", ""}, {"1", ""}}},
      {"over five",
       {{"accounts", "1,2,3,4,5,6,7"}},
       {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}}},
      {"five after junk and repeats",
       {{"accounts", "9,x,9,8,7,6,5,4"}},
       {{"9", ""}, {"8", ""}, {"7", ""}, {"6", ""}, {"5", ""}}},
      {"the largest id", {{"accounts", "99,100"}}, {{"99", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAccounts(from(c.stored)), c.expected) << c.what;
}

TEST(AccountValuesTest, WhatIsStoredReadsBackAsTheSameAccounts) {
  const Entries cases[] = {
      {{"1", ""}},
      {{"1", "집"}, {"2", "회사"}},
      {{"1", ""}, {"3", "동아리 · 2024"}, {"2", "회사"}},
      {{"5", "a"}, {"4", "b"}, {"3", "c"}, {"2", "d"}, {"1", "e"}},
  };
  for (const auto& accounts : cases) {
    auto values = accountValues(accounts);
    Stored stored(values.begin(), values.end());
    EXPECT_EQ(stored.size(), values.size()) << "a key written twice";
    EXPECT_EQ(readAccounts(from(stored)), accounts) << values.front().second;
  }
  auto values = accountValues({{"1", "집"}, {"2", "회사"}});
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(values,
            (Pairs{{"accounts", "1,2"}, {"account-name", "집"}, {"account-name.2", "회사"}}));
}

TEST(NewAccountIdTest, TheSmallestFreeNumberUntilFive) {
  const std::pair<Entries, std::optional<std::string>> cases[] = {
      {{{"1", ""}}, "2"},
      {{{"1", ""}, {"2", ""}}, "3"},
      {{{"1", ""}, {"3", ""}}, "2"},
      {{{"2", ""}, {"3", ""}}, "1"},
      {{{"4", ""}, {"1", ""}, {"2", ""}}, "3"},
      {{{"1", ""}, {"2", ""}, {"3", ""}, {"5", ""}}, "4"},
      {{{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}}, std::nullopt},
      {{{"9", ""}, {"8", ""}, {"7", ""}, {"6", ""}, {"5", ""}}, std::nullopt},
  };
  for (const auto& [accounts, expected] : cases) {
    EXPECT_EQ(newAccountId(accounts), expected) << accounts.size() << " accounts";
  }
}

TEST(AcceptedAccountNameTest, TrimsAndRefusesWhatCannotBeAName) {
  const Entries accounts = {{"1", ""}, {"2", "회사"}, {"3", "개인"}};
  const std::string twenty(20, 'a');
  const std::string twentyKorean = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "가";
    return s;
  }();
  struct Case {
    std::string typed;
    std::string except;
    std::optional<std::string> accepted;
  };
  const Case cases[] = {
      {"동아리", "", "동아리"},
      {"  동아리 \t\n", "", "동아리"},
      {"동 아 리", "", "동 아 리"},  // spaces inside stay
      {"", "", std::nullopt},
      {" \t\r\n ", "", std::nullopt},
      {twenty, "", twenty},
      {twenty + "a", "", std::nullopt},
      {twentyKorean, "", twentyKorean},  // 60 bytes, 20 characters
      {twentyKorean + "가", "", std::nullopt},
      {"  " + twentyKorean + "  ", "", twentyKorean},  // spaces around do not count
      {"회\n사", "", std::nullopt},
      {"회사\x01", "", std::nullopt},
      {"회\x1b[31m사", "", std::nullopt},
      {"회사\x7f", "", std::nullopt},
      {"회\u0085사", "", std::nullopt},  // C1 controls are control characters too
      {"회\u009b31m사", "", std::nullopt},
      {"회사", "", std::nullopt},    // another account's name
      {" 회사 ", "", std::nullopt},  // the same once trimmed
      {"계정 1", "", std::nullopt},  // the unnamed first account's label
      {"계정 1", "1", "계정 1"},     // its own label, kept on rename
      {"회사", "2", "회사"},         // its own name, kept on rename
      {"개인", "2", std::nullopt},   // renamed to another's
      {"회사2", "", "회사2"},
      {"계정 4", "", "계정 4"},  // no account 4
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acceptedAccountName(c.typed, accounts, c.except), c.accepted)
        << "'" << c.typed << "' except " << c.except;
  }
}

TEST(AccountLabelTest, ItsOwnNameOrTheNumbered) {
  EXPECT_EQ(accountLabel({"1", ""}), "계정 1");
  EXPECT_EQ(accountLabel({"4", ""}), "계정 4");
  EXPECT_EQ(accountLabel({"2", "회사"}), "회사");
}

TEST(FindAccountTest, ByLabelFirstThenById) {
  const Entries accounts = {{"1", ""}, {"2", "3"}, {"3", "회사"}, {"4", "계정 1"}};
  const std::pair<const char*, std::optional<size_t>> cases[] = {
      {"회사", 2},
      {"3", 1},  // account 2 is called "3"
      {"2", 1},  // no account is called "2": the id
      {"4", 3},
      {"1", 0},
      {"계정 1", 0},             // the unnamed account's label before account 4's same name
      {"계정 2", std::nullopt},  // account 2 has a name of its own
      {"", std::nullopt},
      {"5", std::nullopt},
      {"회", std::nullopt},
  };
  for (const auto& [nameOrId, expected] : cases)
    EXPECT_EQ(findAccount(accounts, nameOrId), expected) << nameOrId;
}

TEST(WindowTitleTest, TheShownAccountOnlyWithTwoOrMore) {
  const Entries one = {{"1", "집"}};
  const Entries two = {{"1", ""}, {"2", "회사"}};
  EXPECT_EQ(windowTitle("누리솔", one, 0), "누리솔");
  EXPECT_EQ(windowTitle("누리솔", two, 1), "누리솔 — 회사");
  EXPECT_EQ(windowTitle("누리솔", two, 0), "누리솔 — 계정 1");
  EXPECT_EQ(windowTitle("누리솔", two, 2), "누리솔");  // no such account
  EXPECT_EQ(windowTitle("누리솔", {}, 0), "누리솔");
}

}  // namespace
}  // namespace nurisol
