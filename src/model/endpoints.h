// Every public host the probes talk to, in one table. Tests and the
// simulated-internet harness map these names onto local servers.
#pragma once

#include <string>

namespace corvane::endpoints {

// Microsoft 365
inline const std::string kOutlook = "outlook.office365.com";
inline const std::string kTeamsWeb = "teams.microsoft.com";
inline const std::string kAzureLogin = "login.microsoftonline.com";
inline const std::string kMicrosoft = "microsoft.com";
inline const std::string kSMTP = "smtp.office365.com";
inline const std::string kGraph = "graph.microsoft.com";
inline const std::string kAdminCenter = "admin.microsoft.com";
inline const std::string kPortal = "portal.office.com";
inline const std::string kPortalStatusPath = "/servicestatus";
inline const std::string kStatusHost = "status.office365.com";
inline const std::string kTeamsRelay = "worldaz.tr.teams.microsoft.com";

// Google / Cloudflare / public resolvers
inline const std::string kGoogle = "google.com";
inline const std::string kGoogleSTUN = "stun.l.google.com";
inline const std::string kGoogleIPv6 = "ipv6.google.com";
inline const std::string kCloudflareWeb = "www.cloudflare.com";
inline const std::string kCloudflareSpeed = "speed.cloudflare.com";
inline const std::string kCloudflareDoH = "cloudflare-dns.com";
inline const std::string kConnectivityCheck = "connectivitycheck.gstatic.com";
inline const std::string kGoogleDNS = "8.8.8.8";
inline const std::string kCloudflareDNS = "1.1.1.1";
// Google's public resolver over IPv6: only asked of the kernel's routing
// table (which way would a packet go), never sent anything.
inline const std::string kGoogleDNS6 = "2001:4860:4860::8888";
inline const std::string kPageSpeed = "www.googleapis.com";

// Time
inline const std::string kTimeWindows = "time.windows.com";
inline const std::string kTimeNIST = "time.nist.gov";
inline const std::string kTimePool = "pool.ntp.org";

// Amazon S3 regions (speed-test latency)
inline const std::string kS3SaoPaulo = "s3.sa-east-1.amazonaws.com";
inline const std::string kS3Virginia = "s3.us-east-1.amazonaws.com";
inline const std::string kS3Ireland = "s3.eu-west-1.amazonaws.com";

// Public address, geolocation and exposure services
inline const std::string kIPify = "api.ipify.org";
inline const std::string kIPify64 = "api64.ipify.org";
inline const std::string kAmazonCheckIP = "checkip.amazonaws.com";
inline const std::string kIcanhazip = "icanhazip.com";
inline const std::string kIPWhois = "ipwhois.app";
inline const std::string kIPApiCo = "ipapi.co";
inline const std::string kIPApiCom = "ip-api.com";
inline const std::string kInternetDB = "internetdb.shodan.io";

}  // namespace corvane::endpoints
