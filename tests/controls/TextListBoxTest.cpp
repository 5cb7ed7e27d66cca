/*
 * Checks how TTextListBox keeps its horizontal scroll range. The list box's horizontal extent and
 * WidestItemWidth should both equal the widest line's text plus one "x" in the control's font,
 * which Measure computes apart from the control. The tests change the lines by add, insert,
 * delete, clear, assign, a BeginUpdate/EndUpdate bracket, a font change and a tab width. They read
 * the extent, scroll position and WS_HSCROLL style straight from the window. Lines holding NUL
 * bytes must come back whole while showing a visible picture of each NUL.
 */
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "controls/ControlRules.h"
#include "controls/TextListBox.h"
#include "framework/Application.h"

using namespace sw;
using namespace sw::test;

namespace {

class TextListBoxTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        box = new TTextListBox(form.get());
        // 200 pixels wide, so the 60 'W's of wide overflow the client area, which AWideLine
        // asserts, while narrow is expected to fit.
        box->SetBounds(10, 10, 200, 120);
        box->SetParent(form.get());
    }

    HWND Window() { return box->Handle(); }
    // Reads the range the window itself holds, not the control's own bookkeeping.
    int Extent() { return static_cast<int>(::SendMessageA(Window(), LB_GETHORIZONTALEXTENT, 0, 0)); }
    int ScrollPosition() { return ::GetScrollPos(Window(), SB_HORZ); }
    void ScrollToRight() { ::SendMessageA(Window(), WM_HSCROLL, SB_RIGHT, 0); }
    bool HorizontalBarShown() { return (::GetWindowLongA(Window(), GWL_STYLE) & WS_HSCROLL) != 0; }
    int ClientWidth() {
        RECT r;
        ::GetClientRect(Window(), &r);
        return r.right;
    }
    // Measured here, independently of the control: the text plus one "x"
    // in the control's font.
    int Measure(const std::string& text) {
        WindowDC dc(Window());
        SelectedObject font(dc.Get(), box->Font().Handle());
        SIZE size{};
        const std::string measured = text + "x";
        ::GetTextExtentPoint32A(dc.Get(), measured.data(), static_cast<int>(measured.size()), &size);
        return size.cx;
    }
    void Fill(const std::vector<std::string>& lines) {
        box->Items().Clear();
        for (const auto& line : lines) box->Items().Add(line);
    }

    TTextListBox* box = nullptr;
    const std::string wide = std::string(60, 'W') + " breiter als die Liste";
    const std::string medium = "mittellange Zeile";
    const std::string narrow = "kurz";
};

}  // namespace

TEST_F(TextListBoxTest, AnEmptyListHasNoExtentAndNoHorizontalBar) {
    EXPECT_EQ(Extent(), 0);
    EXPECT_EQ(box->WidestItemWidth(), 0);
    EXPECT_FALSE(HorizontalBarShown());

    Fill({wide, medium});
    // Scrolled right first, so the clear must reset the position as well as the range.
    ScrollToRight();
    ASSERT_GT(ScrollPosition(), 0);
    box->Items().Clear();
    EXPECT_EQ(Extent(), 0);
    EXPECT_EQ(box->WidestItemWidth(), 0);
    EXPECT_EQ(ScrollPosition(), 0) << "a clear scrolls back to the left edge";
    EXPECT_FALSE(HorizontalBarShown());
}

TEST_F(TextListBoxTest, AWideLineBringsTheRangeToItsEndPlusOneX) {
    box->Items().Add(narrow);
    EXPECT_EQ(Extent(), Measure(narrow));
    EXPECT_FALSE(HorizontalBarShown()) << "a line narrower than the box needs no bar";

    box->Items().Add(wide);
    ASSERT_GT(Measure(wide), ClientWidth());
    EXPECT_EQ(Extent(), Measure(wide));
    EXPECT_EQ(box->WidestItemWidth(), Measure(wide));
    EXPECT_TRUE(HorizontalBarShown());
    ScrollToRight();
    // With the range at the line's width, the furthest position is range minus client width: for
    // example, a 500-pixel line in a 196-pixel client scrolls to 304.
    EXPECT_EQ(ScrollPosition(), Measure(wide) - ClientWidth()) << "the user can scroll to the end of the line";
}

TEST_F(TextListBoxTest, DeletingTheWidestLineRecountsAndScrollsLeftANarrowerOneChangesNothing) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        int deleted;
        bool recounted;
        std::string widestAfter;
    } cases[] = {
        {"the widest", {narrow, wide, medium}, 1, true, medium},
        {"the widest, also the last line", {medium, wide}, 1, true, medium},
        {"one of two equally wide", {wide, narrow, wide}, 2, true, wide},
        {"a narrower line", {narrow, wide, medium}, 2, false, wide},
        {"the last line left", {wide}, 0, true, ""},
    };
    // Deleting any line as wide as the widest, even one of two equal ones, is expected to recount
    // and scroll back to 0. Deleting a narrower one keeps both range and position. Deleting the
    // only line leaves a range of 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.lines);
        ScrollToRight();
        const int scrolledTo = ScrollPosition();
        ASSERT_GT(scrolledTo, 0);
        box->Items().Delete(c.deleted);
        EXPECT_EQ(box->Items().Count(), static_cast<int>(c.lines.size()) - 1);
        const int expected = c.widestAfter.empty() ? 0 : Measure(c.widestAfter);
        EXPECT_EQ(Extent(), expected);
        EXPECT_EQ(box->WidestItemWidth(), expected);
        if (c.recounted)
            EXPECT_EQ(ScrollPosition(), 0) << "deleting the widest line scrolls back to the left edge";
        else
            EXPECT_EQ(ScrollPosition(), scrolledTo) << "deleting a narrower line keeps the scroll position";
    }
}

TEST_F(TextListBoxTest, EquallyWideLinesDeletedOneAfterTheOtherShrinkTheExtentWithTheLastOfThem) {
    // As the log's trim does: equally wide lines go from the bottom, and
    // the range follows the lines that are left, with the bracket and
    // without it.
    const std::string other = std::string(60, 'W') + " die Liste als breiter";  // the same letters
    ASSERT_EQ(Measure(other), Measure(wide)) << "the fixture needs two different, equally wide lines";
    for (const bool bracket : {false, true}) {
        SCOPED_TRACE(bracket ? "inside an update" : "line by line");
        // Traced: removing index 4 and then 3 leaves wide at index 1, so the range stays; removing
        // 1 leaves medium as the widest. Adding wide and other gives {medium, narrow, wide,
        // other}, and removing 3 and then 2 shrinks the range only with the last of them.
        Fill({medium, wide, narrow, other, wide});
        const auto remove = [&](int index) {
            if (bracket) box->Items().BeginUpdate();
            box->Items().Delete(index);
            if (bracket) box->Items().EndUpdate();
        };
        remove(4);
        EXPECT_EQ(Extent(), Measure(wide));
        remove(3);
        EXPECT_EQ(Extent(), Measure(wide));
        ScrollToRight();
        ASSERT_GT(ScrollPosition(), 0);
        remove(1);
        EXPECT_EQ(Extent(), Measure(medium)) << "the last of the widest lines went";
        EXPECT_EQ(box->WidestItemWidth(), Measure(medium));
        EXPECT_EQ(ScrollPosition(), 0);
        // Lines added afterwards count anew.
        box->Items().Add(wide);
        box->Items().Add(other);
        remove(3);
        EXPECT_EQ(Extent(), Measure(wide));
        remove(2);
        EXPECT_EQ(Extent(), Measure(medium));
    }
}

TEST_F(TextListBoxTest, AListFilledWholeIsDrawnWithItsLinesAndItsScrollBar) {
    // Shown and painted empty first: whatever shows afterwards was drawn
    // after the fill.
    ::UpdateWindow(Window());
    // Counts client-area pixels on screen whose red, green and blue add up to less than 3*96,
    // taken as dark drawn text.
    const auto textPixels = [&] {
        RECT client{};
        ::GetClientRect(Window(), &client);
        ::MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
        int dark = 0;
        for (const COLORREF pixel : ScreenPixels(client))
            if (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 3 * 96) ++dark;
        return dark;
    };
    ASSERT_EQ(textPixels(), 0) << "the empty list shows no text";

    std::vector<std::string> lines(30, medium);
    lines[3] = wide;
    // Assign replaces the lines in one go. UpdateWindow and ProcessMessages let pending painting
    // run before the screen is read.
    box->Items().Assign(lines);
    ::UpdateWindow(Window());
    Application->ProcessMessages();
    EXPECT_GT(textPixels(), 200) << "the lines are drawn once the fill is done";
    EXPECT_TRUE(HorizontalBarShown());
    EXPECT_EQ(Extent(), Measure(wide));
    EXPECT_EQ(box->Items().Count(), 30);

    // Filled with nothing: the clear inside the fill takes the range along.
    box->Items().Assign({});
    EXPECT_EQ(Extent(), 0);
    EXPECT_EQ(box->WidestItemWidth(), 0);
    EXPECT_FALSE(HorizontalBarShown());
}

TEST_F(TextListBoxTest, AnInsertedOrAddedLineIsMeasuredWhereItLanded) {
    // Inserting at 0 must measure the new line, not the one that moved to 1.
    Fill({narrow});
    box->Items().Insert(0, wide);
    EXPECT_EQ(Extent(), Measure(wide));

    // In a sorted list an added line lands at the position the list box
    // chose, which is not the end.
    box->SetSorted(true);
    Fill({"zz"});
    // "aaa " sorts before "zz", so the sorted box places the line at index 0 rather than at the
    // end.
    box->Items().Add("aaa " + wide);
    ASSERT_EQ(box->Items().Get(0), "aaa " + wide);
    EXPECT_EQ(Extent(), Measure("aaa " + wide));
}

TEST_F(TextListBoxTest, AFontChangeMeasuresEveryLineAgain) {
    Fill({medium, wide, narrow});
    const int before = Extent();
    // Doubling the height changes every line's width while wide stays the widest, so the range
    // must equal wide's new measure.
    box->Font().SetHeight(box->Font().Height() * 2);
    EXPECT_EQ(Extent(), Measure(wide));
    EXPECT_GT(Extent(), before);
    EXPECT_EQ(box->WidestItemWidth(), Extent());
}

TEST_F(TextListBoxTest, WithTabWidthALineIsMeasuredWithTheRoundedTabStop) {
    Fill({"\tA", narrow});
    box->SetTabWidth(8);  // makes the window anew; the lines stay
    ASSERT_EQ(box->Items().Count(), 2);
    EXPECT_EQ(box->Items().Get(0), "\tA");

    WindowDC dc(Window());
    SelectedObject font(dc.Get(), box->Font().Handle());
    SIZE zero{};
    ::GetTextExtentPoint32A(dc.Get(), "0", 1, &zero);
    SIZE ax{};
    ::GetTextExtentPoint32A(dc.Get(), "Ax", 2, &ax);
    // The line with a tab and "A" is expected to measure one tab stop, from TabStopPixels with the
    // width of "0" and tab width 8, plus the width of "A" with the extra "x".
    const int stop = controls::TabStopPixels(zero.cx, 8);
    EXPECT_EQ(box->ItemTextWidth(0), stop + ax.cx) << "one tab stop of " << stop << " pixels";
    EXPECT_EQ(Extent(), std::max<int>(stop + ax.cx, Measure(narrow)));

    box->SetTabWidth(-3);
    EXPECT_EQ(box->TabWidth(), 0) << "a negative tab width is stored as 0";
}

TEST_F(TextListBoxTest, InsideAnUpdateTheRecountWaitsForTheEnd) {
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i) lines.push_back(std::string(static_cast<size_t>(i + 1), 'm'));
    Fill(lines);  // the widest line is the last one
    box->Items().BeginUpdate();
    for (int i = 49; i >= 10; --i) box->Items().Delete(i);  // the guard's trim: from the bottom
    EXPECT_EQ(box->WidestItemWidth(), Measure(lines[49])) << "no recount inside the bracket";
    box->Items().EndUpdate();
    EXPECT_EQ(box->WidestItemWidth(), Measure(lines[9]));
    EXPECT_EQ(Extent(), Measure(lines[9]));
    EXPECT_EQ(box->Items().Count(), 10);
}

// The log's lines come from a file that may hold NUL bytes: a list box ends
// a line's text there, so such a line shows "\x00" in its place and the
// list gives it back whole, through adds, inserts, deletes, a clear and the
// window made anew.
TEST_F(TextListBoxTest, ALineWithANulIsShownWithItsPictureAndGivenBackWhole) {
    using namespace std::string_literals;
    // With the s suffix the NUL bytes stay inside the strings; a plain char literal would end at
    // the first NUL.
    const std::string first = "alt\0 1"s;
    const std::string second = "\0zweite\0"s;
    const std::string plain = "ohne";
    TStrings& items = box->Items();
    items.Add(plain);
    items.Add(first);
    items.Insert(0, second);
    items.Insert(1, plain + "2");
    // Traced: Add plain, Add first, Insert second at 0 and Insert plain2 at 1 give {second,
    // plain2, plain, first}.
    EXPECT_EQ(items.ToVector(), (std::vector<std::string>{second, plain + "2", plain, first}));
    EXPECT_EQ(items.ToText(), second + "\r\n" + plain + "2\r\n" + plain + "\r\n" + first + "\r\n");
    char shown[64] = {};
    ::SendMessageA(Window(), LB_GETTEXT, 3, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "alt\\x00 1");
    // Each NUL counts as its four-character picture here, which makes second the widest line.
    EXPECT_EQ(box->WidestItemWidth(), Measure("\\x00zweite\\x00")) << "measured as shown";

    // Delete 0 removes second, and Insert at 2 puts plain3 before first. The window is then made
    // anew, and the strings, NULs included, must survive the rebuild.
    items.Delete(0);
    items.Insert(2, plain + "3");
    EXPECT_EQ(items.ToVector(), (std::vector<std::string>{plain + "2", plain, plain + "3", first}));
    box->SetTabWidth(8);  // makes the window anew
    EXPECT_EQ(items.ToVector(), (std::vector<std::string>{plain + "2", plain, plain + "3", first}));
    items.Clear();
    items.Add(plain);
    EXPECT_EQ(items.ToVector(), std::vector<std::string>{plain});
}
