#pragma once

#include "room/ppt/h5widget.h"

// The web page of one converted document: its H5 address (from the document view model; the document
// id "test" selects the sample document) is chosen and loaded at the first show that knows one.
class H5DocumentWidget : public H5Widget {
    Q_OBJECT
public:
    // The document id of the device check's sample document.
    static constexpr const char* kSampleId = "test";
    // The sample document's path on the sample host.
    static constexpr const char* kSamplePath = "/pdf-x5n483d0kv755lnmfi99ml3r/pdf/html/1/index.html?v=8";

    H5DocumentWidget(const QString& docId, QWidget* parent = nullptr, const Timings& timings = Timings(),
                     const ZvDocObject::Outlets& outlets = ZvDocObject::Outlets());
    ~H5DocumentWidget() override;

    // The address chosen at the first show; empty before.
    QString h5Url() const { return m_h5Url; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_docId;
    bool m_urlSet = false;
    QString m_h5Url;
};
