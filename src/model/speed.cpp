#include "model/speed.h"

namespace corvane {

void writeValue(json::Writer& w, const RegionLatency& v) {
  w.beginObject();
  w.field("Region", v.Region);
  w.field("Endpoint", v.Endpoint);
  w.field("RTTMs", v.RTTMs);
  w.field("OK", v.OK);
  w.endObject();
}

void writeValue(json::Writer& w, const SpeedResult& v) {
  w.beginObject();
  w.field("Source", v.Source);
  w.field("DownloadMbps", v.DownloadMbps);
  w.field("UploadMbps", v.UploadMbps);
  w.field("PingMs", v.PingMs);
  w.field("ISP", v.ISP);
  w.field("ServerName", v.ServerName);
  w.field("ResultURL", v.ResultURL);
  w.field("Error", v.Error);
  w.field("RegionLatency", v.RegionLatency);
  w.field("IdleLatencyMs", v.IdleLatencyMs);
  w.field("LoadedLatencyMs", v.LoadedLatencyMs);
  w.field("BufferbloatGrade", v.BufferbloatGrade);
  w.field("Streams", v.Streams);
  w.field("DownloadBytes", v.DownloadBytes);
  w.field("UploadBytes", v.UploadBytes);
  w.field("Method", v.Method);
  w.endObject();
}

}  // namespace corvane
