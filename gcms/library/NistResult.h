#ifndef GCMS_LIBRARY_NISTRESULT_H
#define GCMS_LIBRARY_NISTRESULT_H

// One hit of a library search by name or formula. compId is the key for the
// lookups of gcms::SQLLibrary.

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class nistResult {
public:
    nistResult()
        : formula(new std::string()), name(new std::string()), synonyms(new std::string()),
          ri(-1), rt(-1), compId(0)
    {
    }

    boost::shared_ptr<std::string> formula;
    boost::shared_ptr<std::string> name;
    boost::shared_ptr<std::string> synonyms;
    double ri;
    double rt;
    int compId;
};

typedef boost::shared_ptr<std::vector<boost::shared_ptr<nistResult> > > nistResultList;

#endif
