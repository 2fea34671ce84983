/*
 * Builds a QueryResult directly from column names and rows of optional text, with no server, and
 * checks lookups. Column names match without regard to letter case, and a null field reads as
 * empty text or 0 while IsNull still reports it. Rows out of range, unknown columns and text that
 * is not a number all throw DatabaseError.
 */
#include <gtest/gtest.h>

#include "engine/database/database_client.h"

namespace trevalon {
namespace {

QueryResult SampleResult() {
    // Row 1 holds nulls in the first and third columns but an empty string in Type; row 2 holds a
    // negative number and text that is not a number.
    return QueryResult({"Field", "Type", "numOfRecord"}, {{"msg", "mediumtext", "42"},
                                                          {std::nullopt, "", std::nullopt},
                                                          {"x", "-7", "not a number"}});
}

TEST(QueryResult, ReadsFieldsByNameIgnoringLetterCase) {
    const QueryResult result = SampleResult();
    ASSERT_EQ(result.RowCount(), 3u);
    EXPECT_EQ(result.Text(0, "Field"), "msg");
    EXPECT_EQ(result.Text(0, "field"), "msg");
    EXPECT_EQ(result.Text(0, "TYPE"), "mediumtext");
    EXPECT_EQ(result.Integer(0, "numofrecord"), 42);
    // "-7" parses as a negative integer.
    EXPECT_EQ(result.Integer(2, "Type"), -7);
    EXPECT_EQ(result.FirstField(2), "x");
}

TEST(QueryResult, NullReadsAsEmptyTextOrZeroButIsToldApartFromEmpty) {
    const QueryResult result = SampleResult();
    EXPECT_TRUE(result.IsNull(1, "Field"));
    EXPECT_EQ(result.Text(1, "Field"), "");
    EXPECT_EQ(result.Integer(1, "numOfRecord"), 0);
    EXPECT_EQ(result.FirstField(1), "");
    EXPECT_FALSE(result.IsNull(1, "Type"));
    EXPECT_EQ(result.Text(1, "Type"), "");
}

TEST(QueryResult, BadLookupsRaiseDatabaseError) {
    const QueryResult result = SampleResult();
    EXPECT_THROW(result.Text(0, "missing"), DatabaseError);
    // There are only 3 rows, so index 3 is out of range for both Text and FirstField.
    EXPECT_THROW(result.Text(3, "Field"), DatabaseError);
    EXPECT_THROW(result.FirstField(3), DatabaseError);
    EXPECT_THROW(result.Integer(2, "numOfRecord"), DatabaseError);
    EXPECT_THROW(result.Integer(1, "Type"), DatabaseError);  // empty text is no number
    EXPECT_THROW(result.Integer(0, "Field"), DatabaseError);
}

}  // namespace
}  // namespace trevalon
