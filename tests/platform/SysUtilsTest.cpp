/*
 * Checks the conversions between text and dates, whole numbers and clock times, and the cutting of
 * strings at 255 characters. The date and time functions take their layout from the globals
 * ShortDateFormat, DateSeparator and LongTimeFormat, so a test that changes one saves it first and
 * puts it back afterwards. Dates and numbers are also written and read back, which ties each pair
 * of functions together. The clock test works out the displayed texts around the expected moment
 * of change and compares them.
 */
#include "platform/SysUtils.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

struct DateCase {
    const char* format;
    char separator;
    const char* text;
    QDate expected; // invalid: the text must be refused
    const char* name;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.format << " " << c.text;
}

// The saved globals are put back in TearDown, which GoogleTest runs even when the body of a test
// has failed, so no case passes its format on to another.
class DateFormats : public ::testing::TestWithParam<DateCase> {
protected:
    void SetUp() override {
        savedFormat_ = ShortDateFormat;
        savedSep_ = DateSeparator;
    }
    void TearDown() override {
        ShortDateFormat = savedFormat_;
        DateSeparator = savedSep_;
    }
    QString savedFormat_;
    QChar savedSep_;
};

TEST_P(DateFormats, StrToDateReadsOrRefuses) {
    const DateCase& c = GetParam();
    // The slash in the format only marks where the separator goes. With '.' set, "dd/MM/yyyy"
    // reads "17.05.1998" and refuses "17/05/1998".
    ShortDateFormat = QString::fromLatin1(c.format);
    DateSeparator = QLatin1Char(c.separator);
    QDate d;
    const bool ok = TryStrToDate(QString::fromLatin1(c.text), d);
    EXPECT_EQ(ok, c.expected.isValid()) << c.text;
    if (c.expected.isValid()) {
        EXPECT_EQ(d, c.expected) << c.text;
        // A two-digit format drops the century, and reading restores it: 2068 is written as "68"
        // and read as 2068 again. This works because the years in the cases lie between 1969 and
        // 2068.
        EXPECT_EQ(StrToDate(DateToStr(d)), d) << "round trip of " << c.text;
    } else {
        // The same text that TryStrToDate refuses with false makes StrToDate throw.
        EXPECT_THROW(StrToDate(QString::fromLatin1(c.text)), EConvertError);
    }
}

// Two-digit years turn over between 68, read as 2068, and 69, read as 1969. Four digits are taken
// as they stand even where the format says yy. Blanks before a part are skipped, but a part of
// blanks alone or with an underscore in it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateFormats,
    ::testing::Values(DateCase{"M/d/yy", '/', "5/17/98", QDate(1998, 5, 17), "TwoDigitYear"},
                      DateCase{"M/d/yy", '/', " 5/17/98", QDate(1998, 5, 17), "LeadingBlank"},
                      DateCase{"M/d/yy", '/', " 1/ 2/03", QDate(2003, 1, 2), "BlanksInTwoParts"},
                      DateCase{"M/d/yy", '/', "12/31/68", QDate(2068, 12, 31), "Year68IsIn2068"},
                      DateCase{"M/d/yy", '/', "1/1/69", QDate(1969, 1, 1), "Year69IsIn1969"},
                      DateCase{"M/d/yy", '/', "2/29/1996", QDate(1996, 2, 29), "FourDigitYear"},
                      DateCase{"M/d/yy", '/', "2/30/96", QDate(), "NoSuchDay"},
                      DateCase{"M/d/yy", '/', "13/1/96", QDate(), "NoSuchMonth"},
                      DateCase{"M/d/yy", '/', "  /  /  ", QDate(), "BlankDateBox"},
                      DateCase{"M/d/yy", '/', "1/_2/96", QDate(), "BlankCharacterInside"},
                      DateCase{"M/d/yy", '/', "", QDate(), "Empty"},
                      DateCase{"dd/MM/yyyy", '.', "17.05.1998", QDate(1998, 5, 17), "DayFirstWithDots"},
                      DateCase{"dd/MM/yyyy", '.', "17/05/1998", QDate(), "OtherSeparator"},
                      DateCase{"yy/MM/dd", '-', "98-05-17", QDate(1998, 5, 17), "YearFirstWithDashes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The doubled letters pad to two digits, "02.01.03", and the single ones do not, "5/7/98".
TEST(DateToStr, UsesFormatAndSeparator) {
    const QString f = ShortDateFormat;
    const QChar s = DateSeparator;
    ShortDateFormat = QStringLiteral("dd/MM/yy");
    DateSeparator = QLatin1Char('.');
    EXPECT_EQ(DateToStr(QDate(2003, 1, 2)), QStringLiteral("02.01.03"));
    ShortDateFormat = QStringLiteral("M/d/yy");
    DateSeparator = QLatin1Char('/');
    EXPECT_EQ(DateToStr(QDate(1998, 5, 7)), QStringLiteral("5/7/98"));
    // An invalid date is written as an empty text, not as an error.
    EXPECT_EQ(DateToStr(QDate()), QString());
    ShortDateFormat = f;
    DateSeparator = s;
}

TEST(StrToInt, ReadsWholeNumbersAndRefusesTheRest) {
    EXPECT_EQ(StrToInt(QStringLiteral("42")), 42);
    EXPECT_EQ(StrToInt(QStringLiteral("  -7")), -7);
    // This number does not fit into 32 bits, so it shows that the result is wider.
    EXPECT_EQ(StrToInt(QStringLiteral("5368709120")), 5368709120LL);
    EXPECT_EQ(StrToInt(QStringLiteral("+5")), 5);
    EXPECT_EQ(StrToInt(QStringLiteral("-0")), 0);
    EXPECT_EQ(StrToInt(QStringLiteral("007")), 7);
    // The ends of the whole-number range are read; one past either end is refused.
    EXPECT_EQ(StrToInt(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(StrToInt(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    // Blanks are allowed only in front, as in "  -7" above. A blank at the end or after the sign,
    // a tab, or a second sign is refused.
    for (const char* bad : {"", "abc", "1.5", "12 ", "--1", "99999999999999999999", "9223372036854775808",
                            "-9223372036854775809", "-", "+", "   ", "- 5", "+-5", "5-", "\t5"}) {
        EXPECT_THROW(StrToInt(QString::fromLatin1(bad)), EConvertError) << bad;
    }
    // Digits of other scripts are no decimal digits here.
    EXPECT_THROW(StrToInt(QStringLiteral("\u0663")), EConvertError);
    // U+FF15, the fullwidth five, counts as a digit for QChar::isDigit, so a test by that function
    // would let it through.
    EXPECT_THROW(StrToInt(QStringLiteral("\uFF15")), EConvertError);
    // The loop above already proves that "abc" throws. This part looks at the message, which must
    // quote the refused text.
    try {
        StrToInt(QStringLiteral("abc"));
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

TEST(IntToStr, WritesDecimalDigitsWithASignBelowZero) {
    EXPECT_EQ(IntToStr(0), QStringLiteral("0"));
    EXPECT_EQ(IntToStr(7), QStringLiteral("7"));
    EXPECT_EQ(IntToStr(-7), QStringLiteral("-7"));
    EXPECT_EQ(IntToStr(10), QStringLiteral("10"));
    EXPECT_EQ(IntToStr(-100), QStringLiteral("-100"));
    EXPECT_EQ(IntToStr(5368709120LL), QStringLiteral("5368709120"));
    EXPECT_EQ(IntToStr(std::numeric_limits<qint64>::max()), QStringLiteral("9223372036854775807"));
    // The smallest value has no positive counterpart in 64 bits, so it cannot be written by
    // negating it first.
    EXPECT_EQ(IntToStr(std::numeric_limits<qint64>::min()), QStringLiteral("-9223372036854775808"));
    // What it writes, StrToInt reads back.
    for (const qint64 v : {qint64(1), qint64(-1), qint64(99), qint64(1000), qint64(-32768), qint64(32767)})
        EXPECT_EQ(StrToInt(IntToStr(v)), v) << v;
}

struct StayCase {
    const char* name;
    const char* timeFormat;
    QTime at;
    qint64 stayMs; // until the date or time text changes
};

class ClockTexts : public ::testing::TestWithParam<StayCase> {};

// With "HH:mm" at 14:03:09.250 the minute has 60000 - 9250 = 50750 ms left. The text must still be
// the same one millisecond before that moment and differ at it. The date is part of the text, so
// midnight counts as a change too.
TEST_P(ClockTexts, StayUntilTheNextChangeOfWhatTheFormatsShow) {
    const StayCase& c = GetParam();
    const QString saved = LongTimeFormat;
    LongTimeFormat = QString::fromLatin1(c.timeFormat);
    const QDateTime now(QDate(1998, 5, 17), c.at);
    const qint64 stay = ClockTextsStayMs(now);
    // What the formats show does not change before then, and does at that moment.
    const QDateTime changed = now.addMSecs(c.stayMs);
    const QString shownNow = DateToStr(now.date()) + TimeToStr(now.time());
    const QString shownBefore = DateToStr(changed.addMSecs(-1).date()) + TimeToStr(changed.addMSecs(-1).time());
    const QString shownThen = DateToStr(changed.date()) + TimeToStr(changed.time());
    // All the texts have been made by now, so the format can go back before the checks.
    LongTimeFormat = saved;
    EXPECT_EQ(stay, c.stayMs);
    // With a stay of 0 the moment of change is now itself, so there is no before and after to
    // compare.
    if (c.stayMs > 0) {
        EXPECT_EQ(shownBefore, shownNow);
        EXPECT_NE(shownThen, shownNow);
    }
}

// The smallest unit shown decides. "h AP" at 14:03:09.250 stays until 15:00, 3600000 - 189250 =
// 3410750 ms, and a format without any time stays until midnight. Quoted letters do not count, so
// the 's' in quotes asks for no seconds. With fractions shown the stay is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClockTexts,
    ::testing::Values(StayCase{"SecondsShownOnTheSecond", "h:mm:ss AP", QTime(14, 3, 9), 1000},
                      StayCase{"SecondsShownWithin", "h:mm:ss AP", QTime(14, 3, 9, 250), 750},
                      StayCase{"SecondsShownJustBeforeTheNext", "h:mm:ss AP", QTime(14, 3, 9, 999), 1},
                      StayCase{"MinutesShown", "HH:mm", QTime(14, 3, 9, 250), 50750},
                      StayCase{"MinutesShownOnTheMinute", "HH:mm", QTime(14, 3, 0), 60000},
                      StayCase{"QuotedLettersAreText", "'s' HH:mm", QTime(14, 3, 9, 250), 50750},
                      StayCase{"HoursShown", "h AP", QTime(14, 3, 9, 250), 3410750},
                      StayCase{"MorningOrAfternoonShown", "'at' AP", QTime(11, 59, 0), 60000},
                      StayCase{"NoTimeShownStaysUntilMidnight", "'now'", QTime(14, 3, 9, 250), 35810750},
                      StayCase{"MidnightChangesTheDate", "HH:mm", QTime(23, 59, 30), 30000},
                      StayCase{"FractionsShownNeverStay", "HH:mm:ss.zzz", QTime(14, 3, 9, 250), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Str255, CutsJoinedTextsAt255) {
    // The parts have 300 characters together, and the last 45 are cut off.
    EXPECT_EQ(Join255({QString(200, u'a'), QString(100, u'b')}).size(), 255);
    EXPECT_EQ(Str255(QStringLiteral("short")), QStringLiteral("short"));
}

} // namespace
