/* A library that calls enchant, as WebKit does: built twice, once calling only functions the app
 * stands in for, once calling one more (NURISOL_CALLS_ONE_MORE). */
#include <enchant.h>

int importer_check(EnchantDict* dict, const char* word) {
  return enchant_dict_check(dict, word, -1);
}

#ifdef NURISOL_CALLS_ONE_MORE
const char* importer_word_characters(EnchantDict* dict) {
  return enchant_dict_get_extra_word_characters(dict);
}
#endif
