/* Opens a channel to node 0x0005, sends a document with tag 0x10
 * "hello" and reads tag and text of the reply in its callback. The test
 * calls each step; every record field is 32 bits wide. */
#include "talo4app.h"

/* Externals are bound by name: IecAppTest searches the exports of the channel client first, then
   those of the binary-tag library. */
TALO4_EXTERNAL(netclientopenchannel);
TALO4_EXTERNAL(netclientopenchannelresult);
TALO4_EXTERNAL(netclientsend);
TALO4_EXTERNAL(netclientclosechannel);
TALO4_EXTERNAL(btagwritercreate);
TALO4_EXTERNAL(btagwriterinit);
TALO4_EXTERNAL(btagwriterstarttag);
TALO4_EXTERNAL(btagwriterappendblob);
TALO4_EXTERNAL(btagwriterappendfillbytes);
TALO4_EXTERNAL(btagwriterendtag);
TALO4_EXTERNAL(btagwriterfinish);
TALO4_EXTERNAL(btagreadercreate);
TALO4_EXTERNAL(btagreaderinit);
TALO4_EXTERNAL(btagreadermovenext);
TALO4_EXTERNAL(btagreadergettagid);
TALO4_EXTERNAL(btagreadergetcontent);

/* The program supplies the memory for writer and reader; the create calls get its address and its
   size in bytes. */
uint32_t writer_mem[1640 / 4];
uint32_t reader_mem[1232 / 4];
uint8_t doc[128] __attribute__((aligned(4)));
uint32_t doc_ptr, doc_len;
uint32_t request_id, capacity, handle;
uint8_t flag;
uint32_t reply_cell, error_cell;
uint32_t open_result, poll_result, send_result, close_result, write_result;
uint32_t reply_tag, reply_len, replies, last_error;
char reply_text[32];

static const char hello[] = "hello";

void on_reply(uint32_t* r) {
  /* {handle, size, data, result} */
  uint32_t h = 0, res = 0, moved = 0, content = 0;
  struct { uint32_t mem, size, pres, handle; } rc = {TALO4_A32(reader_mem), sizeof(reader_mem), TALO4_A32(&res), 0};
  TALO4_CALL(btagreadercreate, &rc);
  h = rc.handle;
  /* The callback record has the size in r[1] and the data in r[2], while the reader wants the
     buffer first, hence the swapped order. */
  struct { uint32_t h, buf, size, result; } ri = {h, r[2], r[1], 0};
  TALO4_CALL(btagreaderinit, &ri);
  struct { uint32_t h, pmoved, result; } mv = {h, TALO4_A32(&moved), 0};
  TALO4_CALL(btagreadermovenext, &mv);
  struct { uint32_t h, pid, result; } id = {h, TALO4_A32(&reply_tag), 0};
  TALO4_CALL(btagreadergettagid, &id);
  struct { uint32_t h, pp, plen, result; } gc = {h, TALO4_A32(&content), TALO4_A32(&reply_len), 0};
  TALO4_CALL(btagreadergetcontent, &gc);
  /* Copies at most 31 characters, so the last byte of the zero-initialised array stays 0 and ends
     the text. */
  for (uint32_t i = 0; gc.result == 0 && i < reply_len && i < sizeof(reply_text) - 1; i++)
    reply_text[i] = ((const char*)TALO4_PTR(content))[i];
  replies++;
  r[3] = 0;
}

/* The error record is one word shorter than the reply record, {handle, error, result}, so the
   result goes to r[2] and not r[3]. */
void on_error(uint32_t* r) {
  last_error = r[1];
  r[2] = 0;
}

/* The request document: tag 0x10 holding "hello", filled up to 8. */
void app_write(void) {
  uint32_t res = 0;
  struct { uint32_t mem, size, pres, handle; } wc = {TALO4_A32(writer_mem), sizeof(writer_mem), TALO4_A32(&res), 0};
  TALO4_CALL(btagwritercreate, &wc);
  struct { uint32_t h, buf, size, result; } wi = {wc.handle, TALO4_A32(doc), sizeof(doc), 0};
  TALO4_CALL(btagwriterinit, &wi);
  struct { uint32_t h, id, align, lenbytes, result; } st = {wc.handle, 0x10, 4, 0, 0};
  TALO4_CALL(btagwriterstarttag, &st);
  struct { uint32_t h, data, size, result; } ab = {wc.handle, TALO4_A32(hello), 5, 0};
  TALO4_CALL(btagwriterappendblob, &ab);
  /* The five bytes of "hello" are filled with zeros up to 8. With the four bytes of tag and padded
     length in front, the document is 12 bytes long. */
  struct { uint32_t h, fill, align, result; } fb = {wc.handle, 0, 4, 0};
  TALO4_CALL(btagwriterappendfillbytes, &fb);
  struct { uint32_t h, id, result; } et = {wc.handle, 0x10, 0};
  TALO4_CALL(btagwriterendtag, &et);
  struct { uint32_t h, pbuf, plen, result; } fi = {wc.handle, TALO4_A32(&doc_ptr), TALO4_A32(&doc_len), 0};
  TALO4_CALL(btagwriterfinish, &fi);
  /* The results are combined with OR, so 0 means that each of these steps returned 0. */
  write_result = res | wi.result | st.result | ab.result | fb.result | et.result | fi.result;
}

void app_open(void) {
  /* The client keeps the addresses of these cells for later callbacks, so they must be globals and
     be filled before the open. */
  reply_cell = TALO4_A32(on_reply);
  error_cell = TALO4_A32(on_error);
  /* The address part takes 20 + 30 + 2 = 52 bytes, which puts capacity at offset 52 and makes the
     record 72 bytes long, as the component expects. */
  struct {
    uint32_t unused, kind, offset, count, unused2;
    uint16_t words[15];
    uint16_t pad;
    uint32_t capacity, prequest, reply, error, result;
  } o = {0, 0, 0, 1, 0, {0x0500}, 0, 2048, TALO4_A32(&request_id), TALO4_A32(&reply_cell), TALO4_A32(&error_cell), 0};
  TALO4_CALL(netclientopenchannel, &o);
  open_result = o.result;
}

void app_poll(void) {
  /* The client writes a 16-bit handle into this 32-bit variable. The upper half stays 0, so the
     word can later fill both handle and padding of the send and close records. */
  struct { uint32_t id, phandle, pcap, pflag, result; } p = {request_id, TALO4_A32(&handle), TALO4_A32(&capacity),
                                                             TALO4_A32(&flag), 0};
  TALO4_CALL(netclientopenchannelresult, &p);
  poll_result = p.result;
}

void app_send(void) {
  /* Needs the document from app_write and the handle from app_poll, so both must have run before. */
  struct { uint32_t handle, size, data, result; } s = {handle, doc_len, doc_ptr, 0};
  TALO4_CALL(netclientsend, &s);
  send_result = s.result;
}

void app_close(void) {
  struct { uint32_t handle, result; } c = {handle, 0};
  TALO4_CALL(netclientclosechannel, &c);
  close_result = c.result;
}
