// The house paymail (handle "@" house_host) of an identity known under a paymail on another host.
// The other host is asked only for its public key (the "pki" capability, never a payment
// destination), and a house paymail is believed only when the house's id record of it carries that
// same key and both its Skrit and toll addresses. Outside text reaches a URL only after the paymail
// grammar check, and as a percent-encoded path segment. Blocking network; keeps no state; any thread
// (the identity strip and the avatar fetch run it on workers). Holds no lock.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// A handle of 1 to 80 characters of a-z, 0-9, "+", "-", "." and "_" (no "." or "-" first or last),
// then exactly "@" + house_host. False without a house.
bool is_valid_house_paymail(const std::string& text);

// Lower-cases the text and appends it when is_valid_house_paymail accepts it and the list does not
// hold it yet.
void add_house_candidate(std::vector<std::string>& list, const std::string& text);

// The capability's string value with "{alias}" and "{domain.tld}" filled in, when the URL is
// "https://" + domain exactly or lies under "https://" + domain + "/"; empty otherwise (also when
// `capabilities` is not an object or the value is not a string).
std::string own_domain_capability_url(const nlohmann::json& capabilities, const std::string& key,
                                      const std::string& alias, const std::string& domain);

// The verified house paymail of `paymail` (alias@domain, lower case, another domain than the
// house's), or empty: for a paymail at the house domain, one outside the grammar, no house
// configured, no pki capability or key, no valid "house" in the pki reply, or an id record whose key
// or addresses do not match.
std::string house_handle_for_paymail(const std::string& paymail);
