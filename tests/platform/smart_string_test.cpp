/*
 * Pins how CSmartString converts, compares and cuts text, and how CSmartStringList stores it.
 * Narrow input is decoded as UTF-8 at construction and in comparisons, so lengths and indexes
 * count wide characters and not bytes.
 */
#include <gtest/gtest.h>

#include <map>

#include "quil/smart_string.h"

namespace {

TEST(SmartStringTest, NarrowTextIsReadAsUtf8) {
    const CSmartString wide(L"caf\u00e9");
    const CSmartString narrow("caf\xc3\xa9");
    EXPECT_EQ(narrow, wide);
    EXPECT_TRUE(wide == "caf\xc3\xa9");
    EXPECT_FALSE(wide == "cafe");
    EXPECT_EQ(narrow.Length(), 4u);
    EXPECT_EQ(narrow[3], L'\u00e9');
    EXPECT_EQ(CSmartString("bad\xff").Length(), 4u);  // a malformed byte becomes one replacement character
}

TEST(SmartStringTest, SubstrTakesAtMostTheCharactersThatExist) {
    const CSmartString symbol("ACME@XEX1");
    EXPECT_EQ(symbol.Substr(0, 4), CSmartString("ACME"));
    EXPECT_EQ(symbol.Substr(5), CSmartString("XEX1"));
    // The text has nine characters, so only two remain from index 7 and the ten asked for shrink
    // to "X1". A start beyond the end, such as 20, gives an empty string and no exception.
    EXPECT_EQ(symbol.Substr(7, 10), CSmartString("X1"));
    EXPECT_EQ(symbol.Substr(20, 1).Length(), 0u);
    EXPECT_EQ(symbol.Substr(0, 0).Length(), 0u);
}

TEST(SmartStringTest, OrdersAsMapKeys) {
    std::map<CSmartString, int> keys;
    keys[CSmartString("b")] = 2;
    keys[CSmartString(L"a")] = 1;
    // Equal text has to find the existing key, so this overwrites 2 with 3 and the map stays at
    // two entries.
    keys[CSmartString("b")] = 3;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.begin()->first, CSmartString("a"));
    EXPECT_EQ(keys[CSmartString("b")], 3);
    EXPECT_TRUE(CSmartString("") < CSmartString("a"));
    EXPECT_FALSE(CSmartString("a") < CSmartString("a"));
}

TEST(SmartStringListTest, KeepsInsertionOrder) {
    CSmartStringList list;
    list.push_back("B");
    list.push_back("A");
    list.push_back("B");
    ASSERT_EQ(list.size(), 3u);
    std::wstring joined;
    for (const CSmartString& item : list) {
        joined += item.c_str();
    }
    EXPECT_EQ(joined, L"BAB");
    const CSmartStringList copy = list;
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(copy.size(), 3u);
}

}  // namespace
