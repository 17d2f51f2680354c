#pragma once

#include <QString>

// Hands local recordings to the outside upload program, one process per file: the folder is walked
// (sub-folders name the recording a file belongs to) and emptied folders are removed. The session
// token goes to the program by environment, never on its command line or into the log.
class RecordingUploader {
public:
    // Setting ("setting.ini" [system]) naming the recorded-video upload program: a file name beside
    // the client or an absolute path.
    static constexpr const char* kUploaderGroup = "system";
    static constexpr const char* kUploaderKey = "uploadProgram";
    static constexpr const char* kDefaultUploader = "ZvVideoUpload";
    // The upload program finds the session token in this variable; its argument slot stays empty.
    static constexpr const char* kUploaderTokenVariable = "ORVANE_UPLOAD_SESSION";

    // Walks one folder of recordings; false when it does not exist. `folderName` is the recording
    // sub-folder `dir` is (empty for the top folder).
    bool walkRecordings(const QString& dir, const QString& folderName);
    // Starts the upload program for one file; `folder` is the recording sub-folder the file lies in.
    void onSendMessage(const QString& path, const QString& fileName, const QString& folder);
    QString uploaderProgram() const;
};
