#include <gtest/gtest.h>

#include "../../tools/localstorage/MediaInput.h"
#include "../../tools/localstorage/Output.h"
#include "../../tools/localstorage/RecordingName.h"
#include "../../tools/localstorage/Terminal.h"

namespace {

TEST(RecordingName, BothLayouts) {
    const auto stBackup = ParseRecordingName("20240305080000_20240305090000_2.mp4");
    ASSERT_TRUE(stBackup);
    EXPECT_EQ(stBackup->eLayout, LOCAL_STORAGE_REMOTE_BACKUP);
    EXPECT_EQ(FormatTime(stBackup->tEnd), "2024-03-05 09:00:00");
    EXPECT_EQ(stBackup->nType, 2u);

    const auto stClient = ParseRecordingName("20240305_081500.mp4");
    ASSERT_TRUE(stClient);
    EXPECT_EQ(stClient->eLayout, LOCAL_STORAGE_CLIENT);
    EXPECT_EQ(FormatTime(stClient->tStart), "2024-03-05 08:15:00");

    for (const char* pName :
         {"", "x.mp4", "20240305_08150.mp4", "20240305_081500.mp4x", "20240305_081500.jpg",
          "2024030508000_20240305090000_2.mp4", "20240305080000_20240305090000_10.mp4"}) {
        EXPECT_FALSE(ParseRecordingName(pName)) << pName;
    }
    EXPECT_TRUE(ParsePictureName("20240305_081500.jpg"));
    EXPECT_FALSE(ParsePictureName("20240305_081500.mp4"));
}

TEST(MediaInput, MessagesHoldNoPasswords) {
    const struct {
        const char* pInput;
        const char* pShown;
    } ROWS[] = {{"rtsp://me:secret@host:554/path", "rtsp://host:554/path"},
                {"rtsp://me:p@ss@host", "rtsp://host"},
                {"rtsp://host/a@b", "rtsp://host/a@b"},
                {"/files/a@b.mp4", "/files/a@b.mp4"}};
    for (const auto& st : ROWS) EXPECT_EQ(WithoutPassword(st.pInput), st.pShown);
}

TEST(Output, SizesAndCounts) {
    const struct {
        std::uint64_t nBytes;
        const char* pText;
    } ROWS[] = {
        {0, "0 B"},           {1023, "1023 B"},        {1024, "1.0 KiB"},     {1536, "1.5 KiB"},
        {1048575, "1.0 MiB"}, {1ull << 40, "1.0 TiB"}, {~0ull, "16384.0 PiB"}};
    for (const auto& st : ROWS) EXPECT_EQ(FormatBytes(st.nBytes), st.pText);
    EXPECT_EQ(Count(1, "file"), "1 file");
    EXPECT_EQ(Count(0, "file"), "0 files");
    EXPECT_EQ(Count(2, "entry", "entries"), "2 entries");
}

TEST(Output, WidthsCountCharactersNotBytes) {
    EXPECT_EQ(TextWidth("b\xC3\xBCro"), 4u);
    EXPECT_EQ(CutToWidth("b\xC3\xBCro", 2), "b\xC3\xBC");
    EXPECT_EQ(CutToWidth("abc", 3), "abc");
    EXPECT_EQ(CutToWidth("abc", 0), "");
    EXPECT_EQ(ProgressBar(0.5, 4), "[##..]");
    EXPECT_EQ(ProgressBar(7, 4), "[####]");
}

}  // namespace
