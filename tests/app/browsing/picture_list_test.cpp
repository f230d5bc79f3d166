// The list of pictures: built from a file, several files or a folder, natural order, the
// ends, and unreadable pictures passed over in the direction of travel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/browsing/picture_list.h"

namespace {

// Reads the list back index by index through Count and PathAt, so one vector comparison checks the
// whole order.
std::vector<std::string> Paths(const CPictureList& list)
{
    std::vector<std::string> paths;
    for (int i = 0; i < list.Count(); ++i)
        paths.push_back(list.PathAt(i));
    return paths;
}

// "fötö 写真/" in UTF-8: no byte of a multi-byte character is a separator.
const std::string kWideFolder = "f\xC3\xB6t\xC3\xB6 \xE5\x86\x99\xE7\x9C\x9F/";

// A raw, unsorted listing: two names differ only in case, one has a space, and one is no picture
// by extension. Each test sorts its own copy.
const std::vector<std::string> kFolder = {"img10.png", "notes.txt", "img2.PNG", "b c.jpeg",
                                          "img1.webp", "x.JPE", "y.jpg", "z.gif", "img2.png"};

}  // namespace

// Matching ignores case and needs the name to end in the extension: ".png" alone counts, but
// anything after it (".png.txt", ".jpeg~") or a near spelling does not.
TEST(PictureListTest, PictureExtensionsInAnyCase)
{
    for (const char* name : {"a.png", "a.PNG", "a.jpg", "a.JpEg", "a.jpe", "a.webp", ".png",
                             "a.gif", "A.GIF", "IMG_0001.HEIC", "a.heif", "a.avif"})
        EXPECT_TRUE(HasPictureExtension(name)) << name;
    for (const char* name : {"a.bmp", "a.png.txt", "png", "a.pn", "a.jpeg~", "", "a.heics",
                             "a.avifs", "a.hei", "a.gifv", "a.gi"})
        EXPECT_FALSE(HasPictureExtension(name)) << name;
}

// Every row takes the same sorted listing. The expected lists show natural order (img2 before
// img10), with img2.PNG and img2.png kept side by side.
TEST(PictureListTest, HowTheListIsBuilt)
{
    const struct Row {
        const char* what;
        std::vector<std::string> named;  // one file, a folder (ends in "/"), or several
        std::vector<std::string> expected;
        int target;  // asked for once the folder is listed
    } rows[] = {
        {"one file: its folder from it", {"pics/img2.png"},
         {"pics/b c.jpeg", "pics/img1.webp", "pics/img2.PNG", "pics/img2.png", "pics/img10.png",
          "pics/x.JPE", "pics/y.jpg", "pics/z.gif"},
         3},
        {"one file in the current folder", {"img10.png"},
         {"b c.jpeg", "img1.webp", "img2.PNG", "img2.png", "img10.png", "x.JPE", "y.jpg", "z.gif"},
         4},
        {"a file that is no picture by name keeps its place", {"pics/notes.txt"},
         {"pics/b c.jpeg", "pics/img1.webp", "pics/img2.PNG", "pics/img2.png", "pics/img10.png",
          "pics/notes.txt", "pics/x.JPE", "pics/y.jpg", "pics/z.gif"},
         5},
        {"a file gone from the listing keeps its place", {"pics/img3.png"},
         {"pics/b c.jpeg", "pics/img1.webp", "pics/img2.PNG", "pics/img2.png", "pics/img3.png",
          "pics/img10.png", "pics/x.JPE", "pics/y.jpg", "pics/z.gif"},
         4},
        {"one file in a folder named in UTF-8", {kWideFolder + "img2.png"},
         {kWideFolder + "b c.jpeg", kWideFolder + "img1.webp", kWideFolder + "img2.PNG",
          kWideFolder + "img2.png", kWideFolder + "img10.png", kWideFolder + "x.JPE",
          kWideFolder + "y.jpg", kWideFolder + "z.gif"},
         3},
        {"a folder: from its first picture", {"pics/"},
         {"pics/b c.jpeg", "pics/img1.webp", "pics/img2.PNG", "pics/img2.png", "pics/img10.png",
          "pics/x.JPE", "pics/y.jpg", "pics/z.gif"},
         0},
        {"several files: those in their order, never a listing",
         {"b/z.png", "a/notes.txt", "a/img1.png"}, {"b/z.png", "a/notes.txt", "a/img1.png"}, 0},
    };
    for (const Row& row : rows) {
        CPictureList list;
        // A trailing slash marks a folder row. The slash is cut off first, so SetFolder gets
        // "pics".
        const bool folder = row.named.size() == 1 && row.named[0].back() == '/';
        if (folder)
            list.SetFolder(row.named[0].substr(0, row.named[0].size() - 1));
        else if (row.named.size() == 1)
            list.SetFile(row.named[0]);
        else
            list.SetFiles(row.named);
        // Several files leave Folder empty, so no listing is taken and the names stay in their
        // given order. The else branch checks that only the three-file row gets here.
        if (!list.Folder().empty()) {
            std::vector<std::string> names = kFolder;
            SortPictureNames(&names);
            const int asked = list.TakeListing(names);
            // A folder returns 0, its first picture to ask for. A single file returns -1, yet
            // Target still finds it in the merged list, for example index 3 for img2.png.
            EXPECT_EQ(asked, folder ? 0 : -1) << row.what;
        } else {
            EXPECT_EQ(row.named.size(), 3u) << row.what << ": no folder to list";
        }
        EXPECT_EQ(Paths(list), row.expected) << row.what;
        EXPECT_EQ(list.Target(), row.target) << row.what;
    }
}

// A listing with no names, or no picture names, leaves the list empty. Step and Jump then return
// -1.
TEST(PictureListTest, AnEmptyOrPicturelessFolderGivesNothingToAskFor)
{
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{}, std::vector<std::string>{"a.txt", "b.bmp"}}) {
        CPictureList list;
        list.SetFolder("pics");
        std::vector<std::string> pictures = names;
        SortPictureNames(&pictures);
        EXPECT_EQ(list.TakeListing(pictures), -1);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Step(+1), -1);
        EXPECT_EQ(list.Jump(+1), -1);
    }
}

// Step counts from a pending target before the shown picture, so it gives 2 while 0 is still
// shown. PassOver keeps the last direction, and at an end it returns -1 and clears the target,
// while Shown stays.
TEST(PictureListTest, StepsStopAtTheEndsAndPassOverInTheDirectionOfTravel)
{
    CPictureList list;
    list.SetFolder("d");
    ASSERT_EQ(list.TakeListing({"1.png", "2.png", "3.png", "4.png"}), 0);
    list.MarkShown();
    EXPECT_EQ(list.Step(-1), -1) << "nothing before the first";
    EXPECT_EQ(list.Shown(), 0);
    EXPECT_EQ(list.Step(+1), 1);
    EXPECT_EQ(list.Step(+1), 2) << "a step from the picture asked for, not yet shown";
    EXPECT_EQ(list.PassOver(), 3) << "2 unreadable: on to 3";
    EXPECT_EQ(list.PassOver(), -1) << "3 unreadable too: the end, the shown picture stays";
    EXPECT_EQ(list.Shown(), 0);
    EXPECT_EQ(list.Target(), -1);
    // Jump(-1) is End: it lands on the last index, 3, and travels backwards, so PassOver then goes
    // to 2.
    EXPECT_EQ(list.Jump(-1), 3);
    EXPECT_EQ(list.PassOver(), 2) << "End goes back from the last";
    list.MarkShown();
    EXPECT_EQ(list.Shown(), 2);
    EXPECT_EQ(list.Step(+1), 3);
    list.MarkShown();
    // Step(+1) from the last picture returns -1 and does not wrap. Jump(+1) goes to the first.
    EXPECT_EQ(list.Step(+1), -1) << "nothing wraps";
    EXPECT_EQ(list.Jump(+1), 0);
    list.MarkShown();
    // A file named alone that cannot be read is not passed over.
    list.SetFile("d/3.png");
    EXPECT_EQ(list.PassOver(), -1);
}

// The second listing is merged into the current list. b.png is missing from it yet keeps index 1
// between a.png and c.png, so Shown stays 1 and Step(+1) reaches c.png at 2.
TEST(PictureListTest, AListingAgainFindsNewFilesAndKeepsThePlace)
{
    CPictureList list;
    list.SetFile("d/b.png");
    list.TakeListing({"a.png", "b.png"});
    list.MarkShown();
    EXPECT_EQ(list.Step(+1), -1);
    // Files added and the shown one removed since.
    list.TakeListing({"a.png", "c.png", "d.png"});
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"d/a.png", "d/b.png", "d/c.png", "d/d.png"}));
    EXPECT_EQ(list.Shown(), 1);
    EXPECT_EQ(list.Step(+1), 2);
}
