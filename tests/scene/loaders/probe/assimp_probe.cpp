// Loads one mesh file with assimp and prints what the loader cross-checks
// compare: counts, then every vertex of every mesh at frame 0, in assimp's
// own order and axes. No post-processing unless --triangulate is given.
//
//   assimp_probe [--triangulate] [--names] FILE
//   meshes M / triangles T / vertices V / nodes N, with --names one
//   "node NAME" line per node in tree order, then per mesh
//   "mesh i vertices v faces f material NAME" (NAME "-" for none) and one
//   "v x y z nx ny nz" line per vertex (the normal is 0 0 0 when the mesh
//   has none), then one "f a b ..." line
//   of vertex numbers per face. Exit 1 when assimp refuses the file, with
//   its message on standard error.

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <cstring>

namespace {

unsigned countNodes(const aiNode* node)
{
    unsigned n = 1;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        n += countNodes(node->mChildren[i]);
    return n;
}

void printNames(const aiNode* node)
{
    std::printf("node %s\n", node->mName.C_Str());
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        printNames(node->mChildren[i]);
}

} // namespace

int main(int argc, char** argv)
{
    unsigned flags = 0;
    const char* path = nullptr;
    bool names = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--triangulate") == 0)
            flags |= aiProcess_Triangulate;
        else if (std::strcmp(argv[i], "--names") == 0)
            names = true;
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: assimp_probe [--triangulate] [--names] FILE\n");
        return 2;
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, flags);
    if (!scene) {
        std::fprintf(stderr, "%s\n", importer.GetErrorString());
        return 1;
    }
    unsigned triangles = 0, vertices = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        vertices += mesh->mNumVertices;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices == 3)
                ++triangles;
    }
    std::printf("meshes %u\ntriangles %u\nvertices %u\nnodes %u\n", scene->mNumMeshes, triangles, vertices,
                scene->mRootNode ? countNodes(scene->mRootNode) : 0);
    if (names && scene->mRootNode)
        printNames(scene->mRootNode);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        aiString material;
        if (mesh->mMaterialIndex < scene->mNumMaterials)
            scene->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, material);
        std::printf("mesh %u vertices %u faces %u material %s\n", m, mesh->mNumVertices, mesh->mNumFaces,
                    material.length ? material.C_Str() : "-");
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            const aiVector3D n = mesh->mNormals ? mesh->mNormals[v] : aiVector3D(0, 0, 0);
            std::printf("v %.6f %.6f %.6f %.6f %.6f %.6f\n", p.x, p.y, p.z, n.x, n.y, n.z);
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            std::printf("f");
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k)
                std::printf(" %u", mesh->mFaces[f].mIndices[k]);
            std::printf("\n");
        }
    }
    return 0;
}
