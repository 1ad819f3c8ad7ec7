#include <gtest/gtest.h>

#include "model/speed.h"

namespace corvane {
namespace {

TEST(SpeedResultJSON, Populated) {
  SpeedResult s;
  s.Source = "ookla";
  s.DownloadMbps = 100;
  s.UploadMbps = 40.5;
  s.PingMs = 7.25;
  s.ISP = "Provedor & Cia";
  s.ServerName = "Servidor X, São Paulo";
  s.ResultURL = "https://www.speedtest.net/result/c/abc";
  s.RegionLatency = {
      {"br-sao-paulo", "https://s3.sa-east-1.amazonaws.com/", 18, true},
      {"eu-west-1", "https://s3.eu-west-1.amazonaws.com/", 0, false},
  };
  EXPECT_EQ(toJSON(s, 0),
            "{\"Source\":\"ookla\",\"DownloadMbps\":100,\"UploadMbps\":40.5,"
            "\"PingMs\":7.25,\"ISP\":\"Provedor \\u0026 Cia\","
            "\"ServerName\":\"Servidor X, São Paulo\","
            "\"ResultURL\":\"https://www.speedtest.net/result/c/abc\","
            "\"Error\":\"\",\"RegionLatency\":["
            "{\"Region\":\"br-sao-paulo\","
            "\"Endpoint\":\"https://s3.sa-east-1.amazonaws.com/\","
            "\"RTTMs\":18,\"OK\":true},"
            "{\"Region\":\"eu-west-1\","
            "\"Endpoint\":\"https://s3.eu-west-1.amazonaws.com/\","
            "\"RTTMs\":0,\"OK\":false}]}");
}

TEST(SpeedResultJSON, EmptyRegionListIsNull) {
  EXPECT_EQ(toJSON(SpeedResult{}, 0),
            "{\"Source\":\"\",\"DownloadMbps\":0,\"UploadMbps\":0,"
            "\"PingMs\":0,\"ISP\":\"\",\"ServerName\":\"\","
            "\"ResultURL\":\"\",\"Error\":\"\",\"RegionLatency\":null}");
}

}  // namespace
}  // namespace corvane
