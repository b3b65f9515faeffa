// image_load: the one way every raster image is loaded, and decoded again.
//
// A first load makes the record, calls the decoder row of the file's format code, and
// on success adds the record to the list, places it when it has a GPS position and no
// georeference, computes its pixel size and files it in a folder of the file. A failed
// first load frees its record: nothing half made stays in the class list, nor a picture
// with a line its store could not give (a swap write failed). A second
// decode writes into the record's existing stores (image_decode_keeping_stores), so
// that line addresses held by the display stay valid.
#include <cstdio>
#include <string>
#include <unordered_set>

#include "core/config.h"
#include "core/error.h"
#include "core/file_ops.h"
#include "core/line_store.h"
#include "core/obj_list.h"
#include "core/reader.h"
#include "core/tracelog.h"
#include "map/bitmap_record.h"
#include "map/file_object.h"
#include "raster/image_load.h"
#include "raster/image_load_internal.h"
#include "raster/image_place.h"
#include "raster/raster_ops.h"
#include "raster/raster_refusal.h"
#include "raster/tiff_read.h"

namespace {

bool is_archive_member(obj_t* file) {
  obj_t* archive = get_file_ops().container(file);
  return archive && file_get(archive, FF_TYPE) == kContainerKindArchive;
}

// A new record as every reader expects it: file, decoder code, identity tables, no gamma.
bitmap_t* new_record(obj_t* file) {
  bitmap_t* image = nullptr;
  obj_new_registered(CLS_BITMAP, &image);
  if (!image) return nullptr;
  image->file = file;
  image->format = int32_t(file_get(file, FF_FORMAT));
  image->gamma = -1.0;
  set_graylevel_lut(image);
  return image;
}

// The decoder row, under a line-store generation floor of at least 3 so that the lines
// a reader writes stay while it writes the next ones.
int call_decoder(bitmap_t** image, obj_t* file, const image_decode_call& call, bool keep) {
  const int32_t floor = filemobj_min_generation();
  filemobj_set_min_generation(kImageDecodeMinGeneration);
  // The SID plug-in decodes the requested row straight into the record's own stores:
  // it sizes them only when it opens the image. So does a TIFF page decoded on demand.
  const bool keep_stores =
      keep && (*image)->format != kDecoderSid && !tiff_decodes_in_place(*image);
  const int result = keep_stores ? image_decode_keeping_stores(*image, call)
                                 : image_decode((*image)->format, call);
  if (file) rd_close_file(file);
  if (filemobj_min_generation() == kImageDecodeMinGeneration)
    filemobj_set_min_generation(floor);
  return result;
}

// Step 9: every image of the list placed, measured and filed under the file.
void georeference_and_file(obj_t* file, container_t* list) {
  folder_t* folder = nullptr;
  const int n = obj_list_count(list);
  for (int i = 0; i < n; ++i) {
    obj_t* obj = obj_list_get(list, i, static_cast<obj_t**>(nullptr));
    if (!obj || obj->cls != CLS_BITMAP) continue;
    auto* image = static_cast<bitmap_t*>(obj);
    if (image_position(image) && !image->georef)
      image_georef_from_position(image, kLoaderHalfSize);
    image_pixel_size(image);
    if (!folder)
      folder_get_or_create(file, image, 0, &folder);
    else
      folder_get_or_create(folder, image, 0, nullptr);
  }
}

// The objects of a list, as a first load finds it.
std::unordered_set<obj_t*> listed_objects(const container_t* list) {
  std::unordered_set<obj_t*> objects;
  for (int i = 0; i < obj_list_count(list); ++i) objects.insert(list->elems[i]);
  return objects;
}

// The images a first load refused filed in `list` (not among `listed`) go, with the
// frame records that point at them, and its own record. The error stays as the load
// left it (free_obj frees nothing while one is set).
void drop_filed_images(container_t* list, const std::unordered_set<obj_t*>& listed, bitmap_t** image) {
  const int code = get_gblerr();
  set_gblerr(0);
  for (int i = obj_list_count(list) - 1; i >= 0; --i) {
    obj_t* obj = list->elems[i];
    if (!obj || (obj->cls != CLS_BITMAP && obj->cls != CLS_IMG_FRAME) || listed.count(obj)) continue;
    obj_list_remove_at(list, i);
    if (obj == *image) *image = nullptr;
    free_obj(&obj);
  }
  free_obj(image);
  set_gblerr(code);
}

}  // namespace

image_load_hooks& get_image_load_hooks() {
  static image_load_hooks hooks;
  return hooks;
}

void image_log_load_error(const std::string& name, int result) {
  std::string line = is_french() ? "Erreur chargement " : "Loading error ";
  line += name;
  line += " : ";
  line += get_error_text(result);
  log_error_line(line.c_str());
}

int image_load(obj_t* file, container_t* list, bitmap_t* image, int requested_line,
               int* status, intptr_t extra) {
  if (!file && !image) return -1;
  const bool first = image == nullptr;
  int line = requested_line;
  // A file held in memory whose line the store refused reads short: whatever the
  // identification or the reader then makes of it, the failure is that refusal.
  const uint64_t lines_refused = filemobj_refusals_here();
  auto line_refused = [&] { return filemobj_refusals_here() != lines_refused; };
  if (first) {
    const image_load_hooks& hooks = get_image_load_hooks();
    if (hooks.identify) hooks.identify(file);
    if (file_get(file, FF_TYPE) != kFileKindImage)
      return line_refused() ? set_gblerr(ERR_MEMORY) : ERR_UNKNOWN_FORMAT;
    image = new_record(file);
    if (!image || get_gblerr() != 0) {
      // An error left by the file's identification (a line of a file held in memory
      // refused) stays for the caller; the record goes (free_obj frees nothing under it).
      const int pending = get_gblerr() ? get_gblerr() : ERR_MEMORY;
      set_gblerr(0);
      free_obj(&image);
      set_gblerr(pending);
      return pending;
    }
    if (file_store_of(file) || is_archive_member(file)) line = kImageFirstLoadInMemory;
  } else {
    if (status) *status = 0;
    file = nullptr;  // a second decode reads the record's own file
  }
  const std::string name = file_name_of(image->file);
  image_decode_call call;
  call.image = &image;
  call.list = list;
  call.requested_line = line;
  call.status = status;
  call.extra = extra;
  const std::unordered_set<obj_t*> listed = first ? listed_objects(list) : std::unordered_set<obj_t*>{};
  const refusal_watch watch;
  int result = call_decoder(&image, file, call, !first);
  // A line the store refused (the swap could not be written) is a hole in the picture,
  // and a picture refused for its size was not made, whatever the reader answered.
  if (result == 0 && watch.refused()) result = get_gblerr() ? get_gblerr() : ERR_MEMORY;
  if (result != 0 && result != ERR_MEMORY && line_refused()) result = set_gblerr(ERR_MEMORY);
  if (result != 0) {
    image_log_load_error(name, result);
    // A reader that files its own images (frames, pages) may leave those it completed in
    // the list; but after a refusal (a line the store could not keep, a picture refused)
    // any of them may have a hole, and none stays.
    if (watch.refused()) keep_refusal_reason();
    if (first && watch.refused())
      drop_filed_images(list, listed, &image);
    else if (first && !(image && list && id_list_find(list, image->id, nullptr)))
      free_obj(&image);
    return result;
  }
  if (status && *status == -1) {
    if (first) free_obj(&image);
    return 0;
  }
  if (first && list && image) obj_add_to_id_list(list, image);
  if (first && list) georeference_and_file(file, list);
  return 0;
}
