#pragma once

#include <QObject>
#include <functional>

// The two banner picture addresses, kept in "setting.ini" between runs. All operations are static.
class Banner : public QObject {
    Q_OBJECT
public:
    static constexpr int AdDialogPosition = 12;   // the advert dialog after the log-in
    static constexpr int DevDialogPosition = 13;  // the pre-class device check

    // Asks the web API for the banners of positions 12 and then 13. The replies arrive later and are
    // stored through setBannerForAdDialog / setBannerForDevDialog by the web API client.
    static void getBanners();

    // The web API client registers here the call that asks for the banner list of one position.
    // Until one is registered, getBanners() asks for nothing and the stored addresses stay.
    using Requester = std::function<void(int position)>;
    static void setBannerRequester(Requester requester);

    static void setBannerForAdDialog(const QString& url);
    static void setBannerForDevDialog(const QString& url);
    static QString bannerForAdDialog();
    static QString bannerForDevDialog();

private:
    Banner() = delete;
};
