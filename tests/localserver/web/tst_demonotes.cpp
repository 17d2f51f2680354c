// The demo school's class notes of lesson 1004: note texts whose pictures the upload store serves,
// also for a data folder seeded before the notes had that form.
#include <httplib.h>

#include <regex>

#include "store/database.h"
#include "web/demonotes.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

class DemoNotesTest : public WebFixture {
protected:
    // The note texts student1 reads for lesson 1004.
    std::vector<std::string> studentNotes() {
        const WebSession student = logIn("student1", "orvaneLearn1");
        const Json::Value reply = api("client", "note_detail", student, {{"oct_id", "1004"}});
        std::vector<std::string> texts;
        for (const Json::Value& note : reply["data"]["notes"]) texts.push_back(note["note_content"].asString());
        return texts;
    }
    // Every block's address is a full store address whose file is a JPEG picture.
    void expectPicturesServed(const std::string& noteText, size_t blocks) {
        const std::regex block(
            R"(\[txt\][^\[]+\[txt\]---OV_NOTE---\[url\](http://127\.0\.0\.1:(\d+)(/files/[0-9a-f]{32}\.jpg))\[url\])");
        size_t found = 0;
        for (std::sregex_iterator it(noteText.begin(), noteText.end(), block), end; it != end; ++it, ++found) {
            httplib::Client store("127.0.0.1", std::stoi((*it)[2].str()));
            const auto result = store.Get((*it)[3].str().c_str());
            ASSERT_TRUE(result) << (*it)[1].str();
            EXPECT_EQ(200, result->status);
            ASSERT_GE(result->body.size(), 2u);
            EXPECT_EQ("\xFF\xD8", result->body.substr(0, 2));
        }
        EXPECT_EQ(blocks, found) << noteText;
    }
};

TEST_F(DemoNotesTest, SeededNotesAreNoteTextsWithStoredPictures) {
    const std::vector<std::string> notes = studentNotes();
    ASSERT_EQ(1u, notes.size());
    expectPicturesServed(notes[0], 2);
    EXPECT_EQ(0u, notes[0].find("[txt]Angles add up to 180 degrees.[txt]")) << notes[0];
}

TEST_F(DemoNotesTest, OlderDataFolderGetsTheNotesAtTheNextStart) {
    stopServer();
    {
        Database database;
        std::string error;
        ASSERT_TRUE(database.open(dataDir.file("data/school.sqlite"), error)) << error;
        ASSERT_TRUE(
            database.run("UPDATE notes SET note_content = ? WHERE oct_id = 1004 AND note_id = "
                         "(SELECT MIN(note_id) FROM notes WHERE oct_id = 1004)",
                         {DemoNotes::kOldStudentNote}));
    }
    std::string error;
    ASSERT_TRUE(startServer(&error)) << error;
    const std::vector<std::string> notes = studentNotes();
    ASSERT_EQ(1u, notes.size());
    expectPicturesServed(notes[0], 2);
}

// Only "files/" followed by a name of the store's own pattern becomes a store address.
TEST_F(DemoNotesTest, OnlyStoreNamesBecomeAddresses) {
    const WebSession student = logIn("student1", "orvaneLearn1");
    const std::string text =
        "[txt]x[txt]---OV_NOTE---[url]files/../../etc/passwd[url]---OV_NOTE---[txt]y[txt]"
        "---OV_NOTE---[url]files/" +
        std::string(32, 'a') + ".jpg[url]";
    ASSERT_EQ(0, api("client", "note_add", student, {{"oct_id", "1001"}, {"note_content", text}})["status"].asInt());
    const Json::Value reply = api("client", "note_detail", student, {{"oct_id", "1001"}});
    const std::string read = reply["data"]["notes"][0]["note_content"].asString();
    EXPECT_NE(std::string::npos, read.find("[url]files/../../etc/passwd[url]")) << read;
    EXPECT_NE(std::string::npos, read.find("/files/" + std::string(32, 'a') + ".jpg[url]")) << read;
    EXPECT_EQ(std::string::npos, read.find("[url]files/aaaa")) << read;
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
