// The demo school's clips as the upload store serves them: teacher1's cloud videos (one MP4, one
// WebM) and the finished lessons' recorded segments (FLV), also for a data folder seeded with
// placeholder videos, whose users' own uploads stay as they are.
#include <httplib.h>

#include <fstream>
#include <map>
#include <regex>
#include <vector>

#include "store/database.h"
#include "web/demovideos.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

using Clip = DemoVideos::Clip;

// Far above a placeholder, far below what a 10 s clip at its bitrates takes.
constexpr size_t kMinClipBytes = 50000;

struct Served {
    std::string name;  // the store's name of the file
    std::string contentType;
    std::string body;
};

// The container's own first bytes, written out here rather than taken from the product.
bool hasMagic(Clip clip, const std::string& body) {
    switch (clip) {
        case Clip::Mp4:
            return body.compare(4, 4, "ftyp") == 0;
        case Clip::Webm:
            return body.compare(0, 4, "\x1a\x45\xdf\xa3") == 0 && body.find("webm") < 64;
        case Clip::Flv:
            return body.compare(0, 4, "FLV\x01") == 0;
    }
    return false;
}

struct Expected {
    const char* extension;
    const char* contentType;
};

Expected expected(Clip clip) {
    switch (clip) {
        case Clip::Mp4:
            return {"mp4", "video/mp4"};
        case Clip::Webm:
            return {"webm", "video/webm"};
        case Clip::Flv:
            return {"flv", "video/x-flv"};
    }
    return {"", ""};
}

class DemoVideosTest : public WebFixture {
protected:
    // A full address of the store, fetched.
    static Served fetch(const std::string& url) {
        static const std::regex address(R"(http://127\.0\.0\.1:(\d+)/files/([0-9a-f]{32}(\.[a-z0-9]+)?))");
        std::smatch match;
        Served served;
        if (!std::regex_match(url, match, address)) {
            ADD_FAILURE() << "not a store address: " << url;
            return served;
        }
        served.name = match[2].str();
        httplib::Client store("127.0.0.1", std::stoi(match[1].str()));
        const auto result = store.Get(("/files/" + served.name).c_str());
        if (!result || result->status != 200) {
            ADD_FAILURE() << url << " not served";
            return served;
        }
        served.contentType = result->get_header_value("Content-Type");
        served.body = result->body;
        return served;
    }

    // The address serves the current clip, under its extension and content type.
    static void expectClip(const std::string& url, Clip clip) {
        SCOPED_TRACE(url);
        const Served served = fetch(url);
        const Expected want = expected(clip);
        EXPECT_EQ(std::string(".") + want.extension, served.name.substr(served.name.find('.')));
        EXPECT_EQ(want.contentType, served.contentType);
        EXPECT_GT(served.body.size(), kMinClipBytes);
        EXPECT_TRUE(hasMagic(clip, served.body));
        EXPECT_TRUE(served.body == DemoVideos::bytes(clip)) << served.body.size() << " bytes";
    }

    struct Video {
        std::string name;
        std::string url;
        int64_t size;
    };
    std::vector<Video> cloudVideos() {
        const Json::Value reply =
            api("zuva_courseware", "video_lists", logIn("teacher1", "orvaneTeach1"), {{"count", "30"}});
        std::vector<Video> videos;
        for (const Json::Value& video : reply["data"]) {
            videos.push_back(
                {video["video_name"].asString(), video["video_url"].asString(), video["video_size"].asInt64()});
        }
        return videos;
    }

    // The recorded segments of the demo's finished lessons of student1.
    std::vector<std::string> recordings() {
        const WebSession student = logIn("student1", "orvaneLearn1");
        std::vector<std::string> urls;
        for (const char* lesson : {"1004", "1006"}) {
            const Json::Value reply =
                api("zuva_client_playback", "lists", student, {{"oct_id", lesson}, {"count", "30"}});
            for (const Json::Value& segment : reply["data"]) urls.push_back(segment["playback_url"].asString());
        }
        return urls;
    }

    // Every demo video and segment is its current clip; videos stored under `usersFile` are a user's.
    void expectDemoClips(const std::string& usersFile = std::string()) {
        std::map<std::string, int> seen;
        for (const Video& video : cloudVideos()) {
            if (!usersFile.empty() && video.url.find(usersFile) != std::string::npos) continue;
            const Clip clip = video.name == DemoVideos::kMp4VideoName ? Clip::Mp4 : Clip::Webm;
            ++seen[video.name];
            expectClip(video.url, clip);
            EXPECT_EQ(static_cast<int64_t>(DemoVideos::bytes(clip).size()), video.size);
        }
        EXPECT_EQ((std::map<std::string, int>{{DemoVideos::kMp4VideoName, 1}, {DemoVideos::kWebmVideoName, 1}}), seen);
        const std::vector<std::string> segments = recordings();
        EXPECT_EQ(3u, segments.size());
        for (const std::string& url : segments) expectClip(url, Clip::Flv);
    }

    int64_t storedFiles() {
        stopServer();
        Database database;
        std::string error;
        EXPECT_TRUE(database.open(dataDir.file("data/school.sqlite"), error)) << error;
        const int64_t count = database.number("SELECT COUNT(*) FROM uploads");
        database.close();
        EXPECT_TRUE(startServer(&error)) << error;
        return count;
    }
};

TEST_F(DemoVideosTest, SeededVideosAreTheRealClips) { expectDemoClips(); }

// What an older data folder's demo videos and segments held: one file for all of them.
struct Placeholder {
    const char* what;
    std::string bytes;
};

void PrintTo(const Placeholder& placeholder, std::ostream* out) {
    *out << placeholder.what << " (" << placeholder.bytes.size() << " bytes)";
}

class DemoVideoUpgrade : public DemoVideosTest, public ::testing::WithParamInterface<Placeholder> {};

TEST_P(DemoVideoUpgrade, OlderDataFolderGetsTheClipsAtTheNextStartButNotAUsersUpload) {
    // teacher1's own upload of placeholder-like bytes, named like a demo video and kept as a store
    // name, so only its owner tells it apart from the demo's.
    const WebSession teacher = logIn("teacher1", "orvaneTeach1");
    const std::string ownBytes(4096, '\0');
    const Json::Value reserved =
        api("zuva_courseware", "video_upload", teacher, {{"file_length", "4096"}, {"file_type", "mp4"}})["data"];
    const std::string ownUrl = reserved["file_url"].asString();
    const std::string ownName = ownUrl.substr(ownUrl.rfind('/') + 1);
    {
        httplib::Client store("127.0.0.1", server->web()->uploadPort());
        const std::string upload = reserved["upload_url"].asString();
        const auto put = store.Put(upload.substr(upload.find("/upload/")).c_str(), ownBytes, "video/mp4");
        ASSERT_TRUE(put);
        ASSERT_EQ(200, put->status);
    }
    ASSERT_EQ(0, api("zuva_courseware", "video_add", teacher,
                     {{"video_name", DemoVideos::kWebmVideoName},
                      {"video_url", "files/" + ownName},
                      {"video_size", "4096"}})["status"]
                     .asInt());

    // The older folder: every demo row points at one placeholder file the server stored itself.
    stopServer();
    const std::string oldName = std::string(32, 'c') + ".mp4";
    int64_t filesBefore = 0;
    {
        std::ofstream file(dataDir.file("data/uploads/" + oldName), std::ios::binary);
        file << GetParam().bytes;
        ASSERT_TRUE(file.good());
        Database database;
        std::string error;
        ASSERT_TRUE(database.open(dataDir.file("data/school.sqlite"), error)) << error;
        const int64_t size = static_cast<int64_t>(GetParam().bytes.size());
        ASSERT_GE(database.insert("INSERT INTO uploads(name, user_id, declared_length, content_type, stored, "
                                  "created_at) VALUES(?, 0, ?, 'video/mp4', 1, 0)",
                                  {oldName, size}),
                  0);
        const std::string ownFiles = "(SELECT 'files/' || name FROM uploads WHERE user_id = 0)";
        ASSERT_TRUE(database.run("UPDATE videos SET video_url = ?, video_size = ? WHERE video_url IN " + ownFiles,
                                 {"files/" + oldName, size}));
        ASSERT_EQ(2, database.number("SELECT changes()"));
        ASSERT_TRUE(database.run("UPDATE playbacks SET playback_url = ?", {"files/" + oldName}));
        ASSERT_EQ(3, database.number("SELECT changes()"));
        filesBefore = database.number("SELECT COUNT(*) FROM uploads");
    }
    std::string error;
    ASSERT_TRUE(startServer(&error)) << error;

    expectDemoClips(ownName);
    int usersRows = 0;
    for (const Video& video : cloudVideos()) {
        if (video.url.find(ownName) == std::string::npos) continue;
        ++usersRows;
        EXPECT_EQ(DemoVideos::kWebmVideoName, video.name);
        EXPECT_EQ(4096, video.size);
        EXPECT_TRUE(fetch(video.url).body == ownBytes) << "the user's upload keeps its bytes";
    }
    EXPECT_EQ(1, usersRows) << "the user's row keeps its own upload";

    // One copy of each clip, once: later starts store no further copies.
    const int64_t files = storedFiles();
    EXPECT_EQ(filesBefore + 3, files);
    EXPECT_EQ(files, storedFiles());
    expectDemoClips(ownName);
}

INSTANTIATE_TEST_SUITE_P(Placeholders, DemoVideoUpgrade,
                         ::testing::Values(Placeholder{"zeros", std::string(4096, '\0')},
                                           // stands for the earlier, shorter clip: an MP4 that is not the current one
                                           Placeholder{"earlierClip", DemoVideos::bytes(Clip::Mp4).substr(0, 45000)}),
                         [](const ::testing::TestParamInfo<Placeholder>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
}  // namespace localserver
}  // namespace orvane
